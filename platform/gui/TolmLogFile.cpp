#include "platform/gui/TolmLogFile.h"

#include "platform/gui/LogLineReader.h"
#include "platform/gui/Ui.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {Outcome::OpenFailed, errno};
  std::string content;
  for (const OutputRow& row : rows) content += FormatLine(row);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      return {Outcome::WriteFailed, error};
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return {Outcome::WriteFailed, errno};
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
  auto chosen = Ui().ChooseFile(parent, request);
  if (!chosen) return std::nullopt;
  return WithExtension(*chosen);
}

}  // namespace ostrane::gui
