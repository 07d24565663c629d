#include "platform/gui/TolmLogFile.h"

#include "platform/base/FileReplacement.h"
#include "platform/gui/ExtensionFileChoice.h"
#include "platform/gui/LogLineReader.h"
#include "platform/gui/PackedRows.h"

namespace ostrane::gui {

QString TolmLogFile::WithExtension(const QString& path) { return gui::WithExtension(path, "tolm"); }

std::string TolmLogFile::FormatLine(const OutputFields& row) {
  std::string line;
  line.reserve(row.time.size() + row.pid.size() + row.text.size() + 4);
  line.append(row.time).append(1, '\t').append(row.pid).append(1, '\t').append(row.text).append("\r\n");
  return line;
}

std::optional<OutputFields> TolmLogFile::ParseLine(std::string_view all, bool lineEnded) {
  // The time ends at the first TAB; a NUL before it makes the line malformed.
  const auto firstTab = all.find('\t');
  if (firstTab == std::string_view::npos || all.substr(0, firstTab).find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // The pid ends at the next TAB, or at the line's end when the line has one
  // (its CR LF is no part of it); a NUL before that makes the line malformed.
  const auto secondTab = all.find('\t', firstTab + 1);
  if (secondTab == std::string_view::npos) {
    if (!lineEnded) return std::nullopt;
    std::string_view pid = all.substr(firstTab + 1);
    if (pid.find('\0') != std::string_view::npos) return std::nullopt;
    if (pid.ends_with('\r')) pid.remove_suffix(1);
    return OutputFields{all.substr(0, firstTab), pid, {}};
  }
  if (all.substr(firstTab + 1, secondTab - firstTab - 1).find('\0') != std::string_view::npos) return std::nullopt;
  // The text runs to the first CR, LF or NUL.
  const auto textEnd = all.find_first_of(std::string_view("\r\n\0", 3), secondTab + 1);
  return OutputFields{all.substr(0, firstTab), all.substr(firstTab + 1, secondTab - firstTab - 1),
                      all.substr(secondTab + 1, textEnd == std::string_view::npos ? std::string_view::npos
                                                                                   : textEnd - secondTab - 1)};
}

TolmLogFile::SaveResult TolmLogFile::Save(const std::filesystem::path& path, std::size_t rows,
                                          const std::function<OutputFields(std::size_t)>& row) {
  using Outcome = SaveResult::Outcome;
  // Written aside and renamed over the file: a failed save leaves the old log whole.
  FileReplacement replacement(path);
  if (const auto error = replacement.Begin()) return {Outcome::OpenFailed, error.value()};
  std::string content;
  for (std::size_t i = 0; i < rows; ++i) content += FormatLine(row(i));
  auto error = replacement.Write(content);
  if (!error) error = replacement.Commit();
  if (error) return {Outcome::WriteFailed, error.value()};
  return {};
}

TolmLogFile::LoadResult::Outcome TolmLogFile::ReadRows(LogLineReader& reader,
                                                       const std::function<bool(PackedRows&&)>& deliver) {
  using Outcome = LoadResult::Outcome;
  constexpr int kCells = 3;
  PackedRows batch(kCells);
  // Hands the batch over (when it holds rows) and starts the next.
  auto handOver = [&] {
    if (batch.Empty()) return true;
    const bool more = deliver(std::move(batch));
    batch = PackedRows(kCells);
    return more;
  };
  std::string line;
  for (;;) {
    switch (reader.ReadLine(line)) {
      case LogLineReader::Status::End:
        handOver();
        return Outcome::Loaded;
      case LogLineReader::Status::ReadError:
        handOver();
        return Outcome::ReadFailed;
      case LogLineReader::Status::TooLong:
        handOver();
        return Outcome::Malformed;
      case LogLineReader::Status::Line:
        break;
    }
    const auto fields = ParseLine(line, reader.LineEnded());
    if (!fields) {
      handOver();
      return Outcome::Malformed;
    }
    const auto texts = {fields->time, fields->pid, fields->text};
    // A reading given up early ends without an outcome anyone looks at.
    if (!batch.Empty() && !batch.Fits(PackedRows::PackedSize(texts)) && !handOver()) return Outcome::Loaded;
    batch.Append(texts);
  }
}

std::optional<QString> TolmLogFile::Choose(QWidget* parent, bool open, const QString& filterName) {
  return ChooseFileWithExtension(parent, open, filterName, "tolm");
}

}  // namespace ostrane::gui
