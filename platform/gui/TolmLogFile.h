#pragma once

// The log file of captured debug output: plain text, one line per list row in
// list order, "time<TAB>pid<TAB>text<CR><LF>", cells written as they stand.
// Captured text holds no CR or LF, so every row loads back exactly as saved,
// tabs in the text included (the text is everything after the second TAB).

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace ostrane::gui {

struct OutputRow {
  QString time;
  QString pid;
  QString text;
  bool operator==(const OutputRow&) const = default;
};

class TolmLogFile {
 public:
  // "name" gets ".tolm"; a name that has an extension keeps it.
  static QString WithExtension(const QString& path);

  static std::string FormatLine(const OutputRow& row);
  // A line as LogLineReader hands it back (without its LF; `lineEnded` says
  // whether it had one); nothing when it is malformed. Time and pid end at a
  // TAB; a line with one TAB that ended in LF has an empty text, one without
  // its line end is malformed.
  static std::optional<OutputRow> ParseLine(const std::string& line, bool lineEnded);

  struct SaveResult {
    enum class Outcome { Saved, OpenFailed, WriteFailed };
    Outcome outcome = Outcome::Saved;
    int error = 0;   // errno of the failure
  };
  // Writes the rows, replacing what the file held (created when missing). The
  // new content is written aside and renamed over the file, so on any failure
  // the file keeps its former content whole. OpenFailed: the file is no
  // regular file, is not writable, or nothing can be created beside it.
  static SaveResult Save(const std::filesystem::path& path, const std::vector<OutputRow>& rows);

  struct LoadResult {
    enum class Outcome { Loaded, OpenFailed, Malformed, ReadFailed };
    Outcome outcome = Outcome::Loaded;
    std::vector<OutputRow> rows;   // on Malformed and ReadFailed: the rows before the fault
  };
  static LoadResult Load(const std::filesystem::path& path);

  // Asks for a log file to open (`open`) or to save under, offering
  // "<filterName> (*.tolm)"; the chosen path with ".tolm" added when it has no
  // extension, or nothing when the picker was cancelled. A name to save under
  // that becomes an existing file's only by the added extension is confirmed
  // first (the picker asked only about the name as given); No shows the
  // picker again.
  static std::optional<QString> Choose(QWidget* parent, bool open, const QString& filterName);
};

}  // namespace ostrane::gui
