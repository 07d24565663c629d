#pragma once

// The version text of one program of the suite, as the version reports show
// it: the FileVersion string of its version record exactly as stored, commas
// and all ("1,0,0,0").

#include <QString>

#include <filesystem>

namespace ostrane::gui {

// The version of `directory`/`fileName`; empty, after a message box saying
// so, when the file is missing or carries no readable version record.
QString GetComponentVersion(const std::filesystem::path& directory, const QString& fileName);

// One line of a version report: the program's file, the text its version
// follows when one is found, and the line when none is. Each report keeps its
// own table; the texts differ from report to report in spacing and full stops.
struct ReportComponent {
  const char* file;      // nullptr: a component the report does not look for
  const char* found;     // followed by the version
  const char* notFound;
};

// The report line of `component` installed in `directory` (reading its version,
// with GetComponentVersion's box when there is none).
QString DescribeComponent(const std::filesystem::path& directory, const ReportComponent& component);

}  // namespace ostrane::gui
