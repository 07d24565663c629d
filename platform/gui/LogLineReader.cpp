/*
 * Reads a file's lines by refilling a fixed buffer with read() and cutting it at each LF, so that
 * one line may span several fills. ReadLine drives Fill, which latches end of file or a read error
 * in flags that Close clears again. Open closes any file already open first.
 */
#include "platform/gui/LogLineReader.h"

#include "platform/base/RegularFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ostrane::gui {

LogLineReader::~LogLineReader() { Close(); }

bool LogLineReader::Open(const std::filesystem::path& path) {
  Close();
  // A FIFO or device named as a log file would block the thread that reads it.
  fd_ = OpenRegularFileForReading(path);
  return fd_ >= 0;
}

void LogLineReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Clearing the buffer state lets a reopened reader start at the new file's first byte.
  filled_ = position_ = 0;
  endOfFile_ = readError_ = false;
}

bool LogLineReader::Fill() {
  // Once end of file or an error is latched, no further read() is tried.
  if (fd_ < 0 || endOfFile_ || readError_) return false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got > 0) {
      filled_ = static_cast<std::size_t>(got);
      position_ = 0;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    (got == 0 ? endOfFile_ : readError_) = true;
    return false;
  }
}

LogLineReader::Status LogLineReader::ReadLine(std::string& line) {
  line.clear();
  lineEnded_ = false;
  bool readAny = false;
  for (;;) {
    // With the buffer used up and no refill, bytes already taken form a last line without LF: "ab"
    // at the end of a file gives Line, then End on the next call.
    if (position_ == filled_ && !Fill()) {
      if (readError_) return Status::ReadError;
      return readAny ? Status::Line : Status::End;
    }
    readAny = true;
    const char* start = buffer_ + position_;
    const std::size_t available = filled_ - position_;
    const void* newline = std::memchr(start, '\n', available);
    const std::size_t take = newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - start)
                                                : available;
    // Checked before appending, so a line of exactly kMaxLineLength bytes is still accepted.
    if (line.size() + take > kMaxLineLength) return Status::TooLong;
    line.append(start, take);
    position_ += take;
    if (newline != nullptr) {
      ++position_;   // the LF
      lineEnded_ = true;
      return Status::Line;
    }
  }
}

}  // namespace ostrane::gui
