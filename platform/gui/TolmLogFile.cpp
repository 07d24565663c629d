#include "platform/gui/TolmLogFile.h"

#include "platform/base/FileReplacement.h"
#include "platform/gui/LogLineReader.h"
#include "platform/gui/Ui.h"

#include <QFileInfo>

namespace ostrane::gui {

QString TolmLogFile::WithExtension(const QString& path) {
  const std::filesystem::path name = std::filesystem::path(path.toStdString()).filename();
  return name.has_extension() ? path : path + ".tolm";
}

std::string TolmLogFile::FormatLine(const OutputRow& row) {
  return row.time.toStdString() + '\t' + row.pid.toStdString() + '\t' + row.text.toStdString() + "\r\n";
}

std::optional<OutputRow> TolmLogFile::ParseLine(const std::string& line, bool lineEnded) {
  auto text = [](std::string_view bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
  };
  const std::string_view all(line);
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
    return OutputRow{text(all.substr(0, firstTab)), text(pid), QString()};
  }
  if (all.substr(firstTab + 1, secondTab - firstTab - 1).find('\0') != std::string_view::npos) return std::nullopt;
  // The text runs to the first CR, LF or NUL.
  const auto textEnd = all.find_first_of(std::string_view("\r\n\0", 3), secondTab + 1);
  return OutputRow{text(all.substr(0, firstTab)), text(all.substr(firstTab + 1, secondTab - firstTab - 1)),
                   text(all.substr(secondTab + 1, textEnd == std::string_view::npos ? std::string_view::npos
                                                                                     : textEnd - secondTab - 1))};
}

TolmLogFile::SaveResult TolmLogFile::Save(const std::filesystem::path& path, const std::vector<OutputRow>& rows) {
  using Outcome = SaveResult::Outcome;
  // Written aside and renamed over the file: a failed save leaves the old log whole.
  FileReplacement replacement(path);
  if (const auto error = replacement.Begin()) return {Outcome::OpenFailed, error.value()};
  std::string content;
  for (const OutputRow& row : rows) content += FormatLine(row);
  auto error = replacement.Write(content);
  if (!error) error = replacement.Commit();
  if (error) return {Outcome::WriteFailed, error.value()};
  return {};
}

TolmLogFile::LoadResult TolmLogFile::Load(const std::filesystem::path& path) {
  using Outcome = LoadResult::Outcome;
  LoadResult result;
  LogLineReader reader;
  if (!reader.Open(path)) {
    result.outcome = Outcome::OpenFailed;
    return result;
  }
  std::string line;
  for (;;) {
    switch (reader.ReadLine(line)) {
      case LogLineReader::Status::End:
        return result;
      case LogLineReader::Status::ReadError:
        result.outcome = Outcome::ReadFailed;
        return result;
      case LogLineReader::Status::TooLong:
        result.outcome = Outcome::Malformed;
        return result;
      case LogLineReader::Status::Line:
        break;
    }
    auto row = ParseLine(line, reader.LineEnded());
    if (!row) {
      result.outcome = Outcome::Malformed;
      return result;
    }
    result.rows.push_back(std::move(*row));
  }
}

std::optional<QString> TolmLogFile::Choose(QWidget* parent, bool open, const QString& filterName) {
  FileRequest request;
  request.open = open;
  request.filter = filterName + " (*.tolm)";
  for (;;) {
    const auto chosen = Ui().ChooseFile(parent, request);
    if (!chosen) return std::nullopt;
    const QString path = WithExtension(*chosen);
    if (open || path == *chosen || !QFileInfo::exists(path)) return path;
    const QString question = QString("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName());
    if (MessageBox(parent, question, "Save As", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES) return path;
    request.fileName = *chosen;
  }
}

}  // namespace ostrane::gui
