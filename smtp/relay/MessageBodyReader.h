#pragma once

// Reads the message of a queue file as the lines to send after DATA.
//
// Stored messages are already in wire form (dot-stuffed as received, CR LF line
// ends), so each line goes out as stored, with CR LF. Only a line longer than
// the 998 characters SMTP allows is cut into pieces of at most 998; a piece
// after the first that begins with "." gets one more ".", so the receiver's
// dot removal gives the original text back. The limit counts the text without
// the dot added for transparency: a stored line that begins with "." may be
// 999 characters and still goes out whole. The envelope lines before the
// message are skipped whole, whatever their length.

#include "mailstore/MailFileReader.h"

#include <cstddef>
#include <string>

namespace ostrane {

class MessageBodyReader {
 public:
  static constexpr std::size_t kMaxLineLength = 998;  // without CR LF and a stuffed dot

  // Opens the queue file and skips its first `skipLines` lines; false (errno
  // set) when it cannot be opened.
  bool Open(const std::string& path, int skipLines);
  // The next line with its CR LF; false after the last one.
  bool NextLine(std::string& out);

 private:
  // Reads until `pending_` holds a whole line, more than a line may hold, or
  // the rest of the file.
  void Fill();

  MailFileReader reader_;
  std::string pending_;       // read and not yet handed out
  bool continuation_ = false;  // `pending_` continues a line already cut
  bool atEnd_ = false;
};

}  // namespace ostrane
