#pragma once

// The log file of captured debug output: plain text, one line per list row in
// list order, "time<TAB>pid<TAB>text<CR><LF>", cells written as they stand.
// Captured text holds no CR or LF, so every row loads back exactly as saved,
// tabs in the text included (the text is everything after the second TAB).
// Cells are bytes, kept as they were read or captured whatever their encoding
// (captured lines come from any program): a file loaded and saved again keeps
// its bytes. Only the list decodes them, for showing.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace ostrane::gui {

class LogLineReader;
class PackedRows;

struct OutputRow {
  std::string time;
  std::string pid;
  std::string text;
  bool operator==(const OutputRow&) const = default;
};

// The cells of a line, within the line they were parsed from.
struct OutputFields {
  std::string_view time;
  std::string_view pid;
  std::string_view text;
};

class TolmLogFile {
 public:
  // "name" gets ".tolm"; a name that has an extension keeps it.
  static QString WithExtension(const QString& path);

  static std::string FormatLine(const OutputFields& row);
  // A line as LogLineReader hands it back (without its LF; `lineEnded` says
  // whether it had one); nothing when it is malformed. Time and pid end at a
  // TAB; a line with one TAB that ended in LF has an empty text, one without
  // its line end is malformed.
  static std::optional<OutputFields> ParseLine(std::string_view line, bool lineEnded);

  struct SaveResult {
    enum class Outcome { Saved, OpenFailed, WriteFailed };
    Outcome outcome = Outcome::Saved;
    int error = 0;   // errno of the failure
  };
  // Writes the rows, replacing what the file held (created when missing). The
  // new content is written aside and renamed over the file, so on any failure
  // the file keeps its former content whole. OpenFailed: the file is no
  // regular file, is not writable, or nothing can be created beside it.
  // `row(i)` gives row i (in list order, i < `rows`) when it is written, so
  // that a large list is not copied whole first.
  static SaveResult Save(const std::filesystem::path& path, std::size_t rows,
                         const std::function<OutputFields(std::size_t)>& row);

  struct LoadResult {
    enum class Outcome { Loaded, OpenFailed, Malformed, ReadFailed };
  };
  // Reads the rows of an opened file in file order, packed (time, pid, text)
  // in batches of one full block each, handed to `deliver` as each fills and
  // the last at the end; stops early when `deliver` answers false. How the
  // reading ended; on Malformed and ReadFailed the rows before the fault were
  // delivered.
  static LoadResult::Outcome ReadRows(LogLineReader& reader, const std::function<bool(PackedRows&&)>& deliver);

  // Asks for a log file to open (`open`) or to save under, offering
  // "<filterName> (*.tolm)", as ChooseFileWithExtension does.
  static std::optional<QString> Choose(QWidget* parent, bool open, const QString& filterName);
};

}  // namespace ostrane::gui
