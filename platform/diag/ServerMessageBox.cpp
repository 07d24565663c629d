/*
 * Reports a server message as one line, both on standard error and on the debug channel.
 */
#include "platform/diag/ServerMessageBox.h"

#include <unistd.h>

#include <cerrno>

#include "platform/diag/DebugOutput.h"

namespace ostrane {
namespace {

void AppendOnOneLine(std::string& line, const std::string& part) {
  // Each CR or LF becomes a blank, so no message spans lines.
  for (char c : part) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
}

}  // namespace

std::string ServerMessageBoxLine(const std::string& caption, const std::string& text) {
  std::string line;
  line.reserve(caption.size() + 2 + text.size());
  AppendOnOneLine(line, caption);
  line += ": ";
  AppendOnOneLine(line, text);
  return line;
}

void ServerMessageBox(const std::string& caption, const std::string& text) {
  const std::string line = ServerMessageBoxLine(caption, text);
  // The newline goes only on the stderr copy. The write loop retries only on interruption and does
  // not repeat a short write.
  const std::string withEnd = line + "\n";
  // One write keeps the line whole when several threads report at once.
  while (::write(STDERR_FILENO, withEnd.data(), withEnd.size()) < 0 && errno == EINTR) {
  }
  OutputDebugString(line);
}

}  // namespace ostrane
