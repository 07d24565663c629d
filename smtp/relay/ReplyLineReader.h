#pragma once

// Assembles the reply lines of a remote SMTP host from the bytes received.
//
// Telnet commands are taken out: IAC SB starts and IAC SE ends a
// subnegotiation (whose bytes are dropped); IAC with a command byte from 0xEC
// to 0xF9 drops the two bytes; IAC WILL/WONT/DO/DONT drops three; a sequence
// cut off at the end of the received bytes waits for the next ones. Outside a
// subnegotiation printable characters make up the line, at most 255 of them (a
// longer line is dropped whole); CR ends the line; every other byte is dropped.
// So a line never holds a control character.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane {

class ReplyLineReader {
 public:
  static constexpr std::size_t kMaxLine = 255;
  // The receive buffer: bytes of one read plus the unfinished Telnet sequence
  // kept from the read before.
  static constexpr std::size_t kBufferSize = 512;

  // How many bytes the next read may take.
  std::size_t Room() const { return kBufferSize - 1 - pending_.size(); }
  // Takes received bytes and appends every finished line (without its CR).
  void Feed(std::string_view bytes, std::vector<std::string>& lines);

 private:
  void TakeByte(unsigned char byte, std::vector<std::string>& lines);

  std::string pending_;  // an IAC sequence cut off at the end of the last read
  std::string line_;
  bool overflow_ = false;
  bool inSubnegotiation_ = false;
};

}  // namespace ostrane
