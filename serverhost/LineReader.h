#pragma once

// The input of one session: bytes received and not yet looked at, and the
// command line being assembled from them.
//
// Lines are taken one at a time (Next), so a session may stop taking lines
// (while its output waits, or once it closes) and the bytes that follow stay
// here for later: pipelined commands are handled in order and none is lost.
// A line holds at most maxLength characters; the bytes beyond are dropped and
// the line is reported once, at its end, as overflowed. Bytes that are not
// part of a line (control bytes, or anything but printable ASCII) are dropped.

#include "platform/loop/AsyncSocket.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrane {

struct LineRule {
  std::size_t maxLength = 255;
  // Whether an LF ends a line as a CR does (a CR LF pair then ends one line);
  // otherwise a line ends at CR only and an LF is dropped like a control byte.
  bool endAtLf = false;
  // Whether only printable ASCII (0x20..0x7E) makes up a line; otherwise every
  // byte but NUL does.
  bool printableOnly = true;
};

struct ReceivedLine {
  std::string text;       // without its line end
  bool overflow = false;  // more than maxLength characters came; the rest were dropped
  char end = '\r';        // the byte that ended it, CR or LF (an LF after its CR is not part of it)
};

class LineReader {
 public:
  enum class ReceiveResult {
    kReceived,    // bytes were added (possibly none of them a line end)
    kWouldBlock,  // nothing to read now
    kPeerClosed,  // the peer ended its side
    kFailed       // the receive failed; LastError() has the Winsock number
  };

  explicit LineReader(LineRule rule) : rule_(rule) {}

  // Reads what the socket has, at most `maxBytes` bytes (one Receive, which
  // re-arms the socket's read notification), and keeps it.
  ReceiveResult ReceiveFrom(CAsyncSocket& socket, std::size_t maxBytes);
  // While a session takes no command lines (a password's answer waits for its
  // turn) it still reads, so that a client that hangs up is noticed at once:
  // reads everything the socket has and keeps it for later, as long as no
  // more than `most` bytes wait unread (one byte beyond is read to tell a
  // client that sends more).
  enum class HoldResult {
    kHeld,      // all that came is kept; the socket's read notification is armed again
    kPeerGone,  // the peer ended its side or the connection failed
    kTooMuch    // more than `most` bytes wait: the client sends more than a waiting session keeps
  };
  HoldResult HoldFrom(CAsyncSocket& socket, std::size_t most);
  // Keeps bytes that came some other way.
  void Append(std::string_view bytes);

  // The next complete line, or false when the bytes kept hold none yet (the
  // start of the next line is kept).
  bool Next(ReceivedLine& line);

  // True when bytes wait that Next has not looked at.
  bool HasUnread() const { return unreadPos_ < unread_.size(); }
  std::size_t UnreadBytes() const { return unread_.size() - unreadPos_; }
  // Takes the bytes Next has not looked at, for input that is not made of
  // lines (a message body); the line being assembled stays.
  std::string TakeUnread();
  // Forgets everything kept (a closing session's further input).
  void Clear();

  int LastError() const { return lastError_; }

 private:
  bool Keeps(unsigned char c) const;

  LineRule rule_;
  std::string unread_;
  std::size_t unreadPos_ = 0;
  std::string line_;
  bool overflow_ = false;
  bool afterCr_ = false;  // the last line ended at CR: an LF next belongs to it
  int lastError_ = 0;
};

}  // namespace ostrane
