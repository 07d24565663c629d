/*
 * Reads the byte window [begin_, end_) of a file by positioned reads at its own offset filePos_,
 * which counts from begin_ and marks the end of what the buffer holds, while pos_ to valid_ is the
 * part of the buffer not yet returned. ReadLine and Read use up the buffer first, then Refill or
 * read straight into the caller's memory. Attach, Seek and Close drop the buffer's content and the
 * end and failure flags.
 */
#include "mailstore/MailFileReader.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace ostrane {

bool MailFileReader::Open(const std::string& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return false;
  // A whole file is a window from offset 0 with no upper bound.
  Attach(std::move(file), 0, std::numeric_limits<std::int64_t>::max());
  return true;
}

void MailFileReader::Attach(FileHandle file, std::int64_t begin, std::int64_t end) {
  file_ = std::move(file);
  begin_ = begin;
  // An end below begin gives an empty window, not a negative length.
  end_ = std::max(begin, end);
  // The buffer is made once and kept across later Attach calls.
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  filePos_ = 0;
  valid_ = pos_ = 0;
  eof_ = failed_ = false;
}

std::size_t MailFileReader::Remaining() const {
  // Bytes left in the window, capped at one buffer; a 10000-byte window read up to 8192 gives
  // 1808.
  std::int64_t left = (end_ - begin_) - filePos_;
  return left <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(left, kBufferSize));
}

std::int64_t MailFileReader::Refill() {
  // The buffer is emptied before the read, so a failed or empty refill leaves no old bytes to be
  // returned again.
  valid_ = pos_ = 0;
  std::size_t want = Remaining();
  if (want == 0) return 0;
  std::int64_t got = ReadAllAt(file_.Get(), buffer_.get(), want, begin_ + filePos_);
  if (got < 0) return -1;
  valid_ = static_cast<std::size_t>(got);
  filePos_ += got;
  return got;
}

bool MailFileReader::ReadLine(std::string& line, std::size_t limit) {
  line.clear();
  if (!file_ || eof_) return false;
  // At most limit - 1 bytes; a limit of 0 or 1 still takes 1 byte, so each call moves on.
  const std::size_t most = limit < 2 ? 1 : limit - 1;
  while (line.size() < most) {
    if (pos_ == valid_) {
      std::int64_t got = Refill();
      // The first call to meet the end still returns true with what it has, possibly an empty
      // line; eof_ then makes the next call return false.
      if (got <= 0) {
        eof_ = true;
        if (got < 0) {
          failed_ = true;
          return false;
        }
        return true;
      }
    }
    // Taking "ab\ncd" from the buffer with the default limit, the LF cuts take to 3, so "ab\n" is
    // returned and pos_ moves on by 3.
    std::size_t take = std::min(valid_ - pos_, most - line.size());
    const char* start = buffer_.get() + pos_;
    const void* lf = std::memchr(start, '\n', take);
    if (lf != nullptr) take = static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
    line.append(start, take);
    pos_ += take;
    if (lf != nullptr) break;
  }
  return true;
}

bool MailFileReader::Read(char* out, std::size_t count, std::size_t& got) {
  got = 0;
  if (!file_ || eof_) return false;
  std::size_t buffered = std::min(valid_ - pos_, count);
  std::memcpy(out, buffer_.get() + pos_, buffered);
  pos_ += buffered;
  got = buffered;
  // The rest of the request bypasses the buffer and is read straight into `out`, no further than
  // the window's end.
  if (got < count) {
    std::int64_t left = (end_ - begin_) - filePos_;
    std::size_t want = left <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(count - got)));
    if (want > 0) {
      std::int64_t n = ReadAllAt(file_.Get(), out + got, want, begin_ + filePos_);
      if (n < 0) {
        eof_ = failed_ = true;
        return false;
      }
      filePos_ += n;
      got += static_cast<std::size_t>(n);
    }
  }
  // Only a read that yields nothing sets the end; a short read returns true with what it got.
  if (got == 0 && count > 0) {
    eof_ = true;
    return false;
  }
  return true;
}

bool MailFileReader::Seek(SeekFrom from, std::int64_t offset) {
  if (!file_) return false;
  // Position() leaves out the buffered bytes not yet returned, so a relative seek counts from the
  // next byte a caller would get.
  std::int64_t base = from == SeekFrom::kStart ? 0 : Position();
  // A result below zero is refused: at position 5, an offset of -6 fails and leaves the reader as
  // it was.
  if (offset < 0 && base < -offset) return false;
  filePos_ = base + offset;
  valid_ = pos_ = 0;
  eof_ = failed_ = false;
  return true;
}

void MailFileReader::Close() {
  file_.Reset();
  // The buffer is freed too; a later Attach makes a new one.
  buffer_.reset();
  valid_ = pos_ = 0;
  filePos_ = 0;
  eof_ = failed_ = false;
}

}  // namespace ostrane
