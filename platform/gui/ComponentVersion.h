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

}  // namespace ostrane::gui
