#pragma once

// The text of one stored message on its way to a POP3 client (RETR and TOP),
// produced in pieces as the socket takes them so that a session never holds a
// whole message in memory.
//
// A stored message begins with its envelope line ("From ???@??? ..."), which is
// never sent; the other lines go out as they are stored (they are kept in wire
// form, leading dots already doubled). RETR sends every remaining byte, TOP the
// header lines, the blank line and then the asked number of body lines, a long
// line counting as one line however long it is. Either way the text ends with
// ".\r\n" on a line of its own: a message whose stored text does not end with a
// line end gets "\r\n" before the dot. A text the store fails to read is
// never ended with the dot.

#include "mailstore/MailFileReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ostrane {

class MessageStream {
 public:
  // The whole message (RETR).
  static MessageStream Whole(MailFileReader reader) { return MessageStream(std::move(reader), std::nullopt); }
  // The octets Whole() sends for the message `reader` reads, `storedSize`
  // bytes from its start, before the final ".\r\n": the stored text without
  // its envelope line, plus the line end added to a text that does not end
  // with one. So the sizes a client is told are what it receives, whatever
  // the length of the envelope line (older versions wrote other dates there).
  // Nothing when the stored text cannot be read.
  static std::optional<std::int64_t> WholeSize(MailFileReader& reader, std::int64_t storedSize);
  // The header, the blank line and `bodyLines` lines of the body (TOP).
  static MessageStream Top(MailFileReader reader, std::int32_t bodyLines) {
    return MessageStream(std::move(reader), bodyLines);
  }

  // Appends the next bytes to `out`, about `budget` of them (a TOP line may
  // run past it), the final ".\r\n" included. True while more is to come.
  bool Fill(std::string& out, std::size_t budget);
  bool Done() const { return phase_ == Phase::kDone; }
  // A read of the stored text failed: the text ends where the failure came,
  // without the final ".\r\n", and the session must end.
  bool Failed() const { return failed_; }

 private:
  enum class Phase { kEnvelope, kText, kDone };

  MessageStream(MailFileReader reader, std::optional<std::int32_t> bodyLines)
      : reader_(std::move(reader)), bodyLines_(bodyLines) {}

  // Reads the next piece of text; false at the end of the message.
  bool NextWholePiece(std::string& out, std::size_t budget);
  bool NextTopPiece(std::string& out);
  void Finish(std::string& out);

  MailFileReader reader_;
  std::optional<std::int32_t> bodyLines_;  // nothing: the whole message
  Phase phase_ = Phase::kEnvelope;
  bool atLineStart_ = true;  // the last byte sent was a line end (or nothing was sent)
  bool inBody_ = false;
  std::int32_t linesSent_ = 0;  // body lines sent (TOP)
  bool failed_ = false;
  std::string piece_;
};

}  // namespace ostrane
