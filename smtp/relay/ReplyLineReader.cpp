/*
 * Strips Telnet sequences out of received bytes and cuts what is left into reply lines. Feed walks
 * the bytes, and TakeByte builds the current line. The current line, its overflow flag, the
 * subnegotiation state and any unfinished IAC sequence all carry over from one call to the next.
 */
#include "smtp/relay/ReplyLineReader.h"

namespace ostrane {
namespace {

constexpr unsigned char kIac = 0xFF;
constexpr unsigned char kSubnegotiationEnd = 0xF0;
constexpr unsigned char kSubnegotiationBegin = 0xFA;
constexpr unsigned char kFirstCommand = 0xEC;
constexpr unsigned char kLastCommand = 0xF9;
constexpr unsigned char kWill = 0xFB;
constexpr unsigned char kDont = 0xFE;

}  // namespace

void ReplyLineReader::Feed(std::string_view bytes, std::vector<std::string>& lines) {
  // The bytes kept back are read first, so a sequence split across two reads is parsed whole, for
  // example an IAC at the end of one read and WILL plus its option at the start of the next.
  std::string data = std::move(pending_);
  pending_.clear();
  data.append(bytes);
  std::size_t at = 0;
  while (at < data.size()) {
    const auto byte = static_cast<unsigned char>(data[at]);
    if (byte != kIac) {
      if (!inSubnegotiation_) TakeByte(byte, lines);
      ++at;
      continue;
    }
    if (at + 1 >= data.size()) break;  // the command byte is still to come
    const auto command = static_cast<unsigned char>(data[at + 1]);
    if (command == kSubnegotiationBegin) {
      inSubnegotiation_ = true;
      at += 2;
    } else if (command == kSubnegotiationEnd) {
      inSubnegotiation_ = false;
      at += 2;
    } else if (command >= kFirstCommand && command <= kLastCommand) {
      at += 2;
    } else if (command >= kWill && command <= kDont) {
      if (at + 2 >= data.size()) break;  // the option byte is still to come
      at += 3;
    } else if (command == kIac) {
      at += 2;  // an escaped 255: not printable
    } else {
      ++at;  // a stray IAC
    }
  }
  // Only an unfinished IAC sequence is kept back; when every byte was used, this is empty.
  pending_ = data.substr(at);
}

void ReplyLineReader::TakeByte(unsigned char byte, std::vector<std::string>& lines) {
  if (byte == '\r') {
    // A lone CR yields an empty line. An overflowed line is not pushed, and the flag is reset so
    // that the next line starts clean.
    if (!overflow_) lines.push_back(line_);
    line_.clear();
    overflow_ = false;
    return;
  }
  // LF falls below 0x20 and is dropped, so CR LF ends a line only once.
  if (byte < 0x20 || byte > 0x7E) return;
  if (line_.size() < kMaxLine) {
    line_.push_back(static_cast<char>(byte));
  } else {
    // Bytes past kMaxLine are not stored, and the whole line is dropped at its CR.
    overflow_ = true;
  }
}

}  // namespace ostrane
