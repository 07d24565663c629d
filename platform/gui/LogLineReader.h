#pragma once

// Reads a log file line by line through a 4096-byte buffer. A line is handed
// back whole, whatever its length up to kMaxLineLength, without its LF (a CR
// before the LF stays); a last line without LF is a line too. Only bytes read
// from the file are ever handed back.

#include <cstddef>
#include <filesystem>
#include <string>

namespace ostrane::gui {

class LogLineReader {
 public:
  // Longer than any row a capture can produce; a longer line is refused
  // rather than held in memory.
  static constexpr std::size_t kMaxLineLength = 64 * 1024;
  static constexpr std::size_t kBufferSize = 4096;

  enum class Status { Line, End, TooLong, ReadError };

  LogLineReader() = default;
  ~LogLineReader();
  LogLineReader(const LogLineReader&) = delete;
  LogLineReader& operator=(const LogLineReader&) = delete;

  // Opens an existing file for reading; false (errno set) when it cannot.
  bool Open(const std::filesystem::path& path);
  // The next line into `line`; End once the file is exhausted.
  Status ReadLine(std::string& line);
  // Whether the line ReadLine handed back last ended in LF (the last line of a
  // file may have no line end).
  bool LineEnded() const { return lineEnded_; }
  void Close();

 private:
  bool Fill();   // false at end of file or on a read error (readError_ set)

  int fd_ = -1;
  char buffer_[kBufferSize];
  std::size_t filled_ = 0;     // bytes in the buffer
  std::size_t position_ = 0;   // next byte to hand out
  bool endOfFile_ = false;
  bool readError_ = false;
  bool lineEnded_ = false;
};

}  // namespace ostrane::gui
