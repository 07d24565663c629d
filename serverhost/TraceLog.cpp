/*
 * Builds trace lines and writes them to the debug-output channel. A process-wide identity, holding
 * the trace word and the session line's buffer size, lives in a function-local static;
 * SetTraceIdentity changes it and the writers read it. Both writers return before any formatting
 * when no capturer is attached. Otherwise they format through FormatBounded, the session writer
 * with the identity's buffer size and the frame writer with the fixed frame size, then put the
 * word in front.
 */
#include "serverhost/TraceLog.h"

#include "platform/diag/DebugOutput.h"
#include "platform/loop/UiThread.h"

#include <cstdio>
#include <vector>

namespace ostrane {
namespace {

struct TraceIdentity {
  std::string word = "Corvane";
  std::size_t sessionBufferSize = 1024;
};

TraceIdentity& Identity() {
  static TraceIdentity identity;
  return identity;
}

}  // namespace

void SetTraceIdentity(const std::string& word, std::size_t sessionBufferSize) {
  Identity().word = word;
  Identity().sessionBufferSize = sessionBufferSize;
}

const std::string& TraceWord() { return Identity().word; }

std::string FormatBounded(std::size_t bufferSize, const char* format, va_list args) {
  // A zero-size buffer has no room even for the terminating NUL, so the result is an empty string.
  if (bufferSize == 0) return {};
  std::vector<char> buffer(bufferSize);
  int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  if (written < 0) return {};
  // vsnprintf returns the full length it wanted, not the bytes it wrote, so the string is taken up
  // to the NUL; with bufferSize 4, "hello" becomes "hel".
  return std::string(buffer.data());
}

std::string SessionTraceLine(const std::string& word, unsigned handle, const std::string& text) {
  char prefix[32];
  // %3u pads to three columns, so handle 7 gives "(  7): "; 32 bytes hold the ten digits of any
  // 32-bit unsigned plus the punctuation.
  std::snprintf(prefix, sizeof prefix, "(%3u): ", handle);
  return word + prefix + text;
}

// Trace lines are built only while a capturer runs: a session writes a dozen
// of them per message, and nobody reads them otherwise.
void WriteSessionLog(const char* format, ...) {
  if (!DebugOutputCaptured()) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatBounded(Identity().sessionBufferSize, format, args);
  va_end(args);
  OutputDebugString(SessionTraceLine(Identity().word, CurrentThreadHandle(), text));
}

void WriteFrameLog(const char* format, ...) {
  if (!DebugOutputCaptured()) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatBounded(kFrameTraceBufferSize, format, args);
  va_end(args);
  OutputDebugString(Identity().word + ": " + text);
}

}  // namespace ostrane
