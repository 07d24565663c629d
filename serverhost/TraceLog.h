#pragma once

// Trace lines on the debug-output channel.
//
// Session lines read "<Word>(%3u): <text>" with the calling thread's handle
// value (the same number the console receives for the session), frame lines
// "<Word>: <text>". The word ("Corvane", "Sellivo", "Dunmere") and the size of
// the session line's formatting buffer are the running server's; they are set
// once at start-up, before any other thread runs. No line end is added.

#include <cstddef>
#include <cstdarg>
#include <string>

namespace ostrane {

inline constexpr std::size_t kFrameTraceBufferSize = 512;

// Sets the trace word and the session line's buffer size of this process.
void SetTraceIdentity(const std::string& word, std::size_t sessionBufferSize);
const std::string& TraceWord();

// Formats printf-style into a buffer of `bufferSize` bytes: longer text is cut
// to bufferSize - 1 characters.
std::string FormatBounded(std::size_t bufferSize, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

// "Corvane(%3u): %s" for a handle value and an already formatted text.
std::string SessionTraceLine(const std::string& word, unsigned handle, const std::string& text);

void WriteSessionLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Callers write frame lines only when the main window's debug flag is set.
void WriteFrameLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ostrane
