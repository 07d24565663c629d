/*
 * Registers the ".tolm" file type for the user by building two texts, a desktop entry for the
 * executable and a MIME package. Each text is written through WriteIfChanged, which compares it
 * with what is on disk and creates the parent folders first. The two outcomes are kept apart and
 * then merged into one result. A database rebuild starts only after the MIME package itself was
 * rewritten.
 */
#include "monitor/ShellRegistration.h"

#include "platform/diag/IniFile.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ostrane::monitor {
namespace {

namespace fs = std::filesystem;

constexpr char kMimeType[] = "application/x-tolm";

// One argument of an Exec key: always quoted, the characters a quoted argument
// reserves escaped, '%' doubled (field codes), then the escaping every string
// value of a desktop entry gets.
std::string ExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // Doubling '%' keeps it from being read as a field code, so "50%" becomes "50%%".
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The second pass doubles every backslash, including those the first pass added: for a$b the
  // first pass gives "a\$b" and the second gives "a\\$b".
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::optional<std::string> ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `text` to `file` unless it already holds it; false when it cannot.
bool WriteIfChanged(const fs::path& file, const std::string& text, ShellRegistrationResult& result) {
  // A missing or unreadable file yields nullopt, which never equals text, so that file is written.
  if (ReadWhole(file) == text) return true;
  std::error_code ec;
  // Errors are reported through ec rather than as exceptions, and a folder that already exists is
  // not an error.
  fs::create_directories(file.parent_path(), ec);
  if (ec || !ini::ReplaceFile(file, text)) return false;
  result.changed = true;
  return true;
}

}  // namespace

std::optional<fs::path> UserDataHome() {
  // Only absolute values count, so a relative or empty variable falls through to the next choice.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return fs::path(data);
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / ".local" / "share";
  return std::nullopt;
}

std::optional<std::string> DesktopEntryText(const fs::path& executable) {
  const std::string path = executable.string();
  // A CR or LF would end the Exec line early, so such a path produces no entry.
  if (path.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Pryvel\n"
         "Comment=Debug-output monitor\n"
         "Exec=" + ExecArgument(path) + " %f\n"
         "MimeType=" + kMimeType + ";\n"
         "Terminal=false\n"
         "NoDisplay=false\n";
}

std::string MimePackageText() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                     "  <mime-type type=\"") + kMimeType + "\">\n"
         "    <comment>Tolm Document</comment>\n"
         "    <glob pattern=\"*.tolm\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

fs::path DesktopEntryFile(const fs::path& dataHome) { return dataHome / "applications" / "pryvel.desktop"; }

fs::path MimePackageFile(const fs::path& dataHome) { return dataHome / "mime" / "packages" / "pryvel-tolm.xml"; }

ShellRegistrationResult RegisterShellFileTypes(const fs::path& dataHome, const fs::path& executable,
                                               bool updateDatabase) {
  ShellRegistrationResult entry;
  const auto entryText = DesktopEntryText(executable);
  // An unusable path and a failed write both mark the entry as failed, and the MIME package is
  // still tried after either.
  if (!entryText || !WriteIfChanged(DesktopEntryFile(dataHome), *entryText, entry)) entry.failed = true;
  ShellRegistrationResult mime;
  if (!WriteIfChanged(MimePackageFile(dataHome), MimePackageText(), mime)) mime.failed = true;
  // A changed desktop entry alone does not start a rebuild. startDetached does not wait, so the
  // rebuild's outcome is not part of the result.
  if (mime.changed && updateDatabase) {
    QProcess::startDetached(QStringLiteral("update-mime-database"),
                            {QString::fromStdString((dataHome / "mime").string())});
  }
  return {entry.changed || mime.changed, entry.failed || mime.failed};
}

}  // namespace ostrane::monitor
