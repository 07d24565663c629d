#pragma once

// Buffered read-only reader of mail text files (mailbox text, queue and spool
// files): one line at a time through a 4096-byte buffer, or raw bytes.
//
// ReadLine copies bytes up to and including the next LF, at most limit - 1 of
// them, so a line longer than that comes in pieces (pass kWholeLine to take every
// line whole whatever its length). When a refill finds nothing more the reader
// sets its end flag: the line read so far is returned (an empty line when there
// was nothing left), and every later ReadLine or Read returns false until a Seek.
// So a file "a\r\n" reads as "a\r\n", then "", then false; a last line without
// line end reads as that line, then false.
//
// The reader keeps its own position (reads use pread), so several readers can
// share one open file. Read and Seek work on that position too: Read first hands
// out what the buffer still holds, and a Seek from the current position counts
// from the next byte the reader would return.

#include "mailstore/FileHandle.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace ostrane {

class MailFileReader {
 public:
  static constexpr std::size_t kBufferSize = 4096;
  static constexpr std::size_t kWholeLine = std::numeric_limits<std::size_t>::max();
  enum class SeekFrom { kStart, kCurrent };

  MailFileReader() = default;
  MailFileReader(MailFileReader&&) noexcept = default;
  MailFileReader& operator=(MailFileReader&&) noexcept = default;

  // Opens an existing file for reading; false (errno set) when it cannot be opened.
  bool Open(const std::string& path);
  // Reads `file` only from byte `begin` up to byte `end` (exclusive); positions
  // then count from `begin`.
  void Attach(FileHandle file, std::int64_t begin, std::int64_t end);

  // The next line (see above); `limit` below 2 counts as 2.
  bool ReadLine(std::string& line, std::size_t limit = kBufferSize);
  // Up to `count` bytes into `out`, their number in `got`; false at the end
  // (setting the end flag) or on a read error.
  bool Read(char* out, std::size_t count, std::size_t& got);
  // Moves the position, drops the buffer and clears the end flag; false when
  // the new position would be negative.
  bool Seek(SeekFrom from, std::int64_t offset);
  void Close();

  bool IsOpen() const { return static_cast<bool>(file_); }
  bool AtEnd() const { return eof_; }
  // A read failed (the end flag is then set too).
  bool Failed() const { return failed_; }
  // Offset of the next byte the reader returns.
  std::int64_t Position() const { return filePos_ - static_cast<std::int64_t>(valid_ - pos_); }

 private:
  // Reads the next buffer-full; the number of bytes, 0 at the end, -1 on error.
  std::int64_t Refill();
  std::size_t Remaining() const;

  FileHandle file_;
  std::int64_t begin_ = 0;
  std::int64_t end_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t filePos_ = 0;  // window offset of the byte after the buffer's content
  std::unique_ptr<char[]> buffer_;
  std::size_t valid_ = 0;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

}  // namespace ostrane
