/*
 * Decodes a DNS reply into answers. ParseDnsReply skips the questions, then ReadAnswer decodes
 * each answer record, and both read names through ReadName, which follows compression pointers.
 * Every read is bounds-checked first, and the first failed check ends the parse with a reply that
 * is not well-formed.
 */
#include "smtp/resolver/DnsReplyParser.h"

#include <optional>

namespace ostrane {
namespace {

// Enough for any real name (at most 127 labels); a loop of pointers hits it.
constexpr int kMaxPointerHops = 128;

constexpr std::uint8_t kPointerMask = 0xC0;

std::uint16_t ReadU16(std::span<const std::uint8_t> message, std::size_t position) {
  return static_cast<std::uint16_t>((message[position] << 8) | message[position + 1]);
}

// Visible ASCII except the dot, which would merge two labels once they are joined into dotted
// text.
bool IsHostNameByte(std::uint8_t byte) {
  return byte > 0x20 && byte < 0x7F && byte != '.';
}

std::string DottedAddress(std::span<const std::uint8_t> data) {
  std::string text;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i != 0) text += '.';
    text += std::to_string(data[i]);
  }
  return text;
}

// Reads a name that must lie in the message and whose bytes at its own place
// (before any pointer) must end at or before `limit`.
std::optional<std::string> ReadNameWithin(std::span<const std::uint8_t> message,
                                          std::size_t position, std::size_t limit) {
  std::string text;
  // The limit is tested against the position ReadName leaves, so the name's own bytes must end
  // within the record data. Pointers inside it may still lead anywhere in the message.
  if (!ReadName(message, position, text) || position > limit) return std::nullopt;
  return text;
}

// Reads one answer record at `position` and moves past it. False: the reply
// is malformed.
bool ReadAnswer(std::span<const std::uint8_t> message, std::size_t& position,
                std::vector<DnsAnswer>& answers) {
  std::string owner;
  if (!ReadName(message, position, owner)) return false;
  // Ten fixed bytes follow the owner name: type, class (not read), a 32-bit TTL at +4 and the data
  // length at +8.
  if (message.size() - position < 10) return false;
  const std::uint16_t type = ReadU16(message, position);
  std::uint32_t ttl = (static_cast<std::uint32_t>(ReadU16(message, position + 4)) << 16) | ReadU16(message, position + 6);
  // For example, 0x80000000 becomes 0.
  if (ttl > 0x7FFFFFFFu) ttl = 0;
  const std::uint16_t dataLength = ReadU16(message, position + 8);
  const std::size_t dataStart = position + 10;
  if (message.size() - dataStart < dataLength) return false;
  const std::size_t dataEnd = dataStart + dataLength;
  // The position moves past the data before the type is looked at, so a record skipped below still
  // leaves the parse at the next record.
  position = dataEnd;

  DnsAnswer answer;
  answer.type = type;
  answer.ttl = ttl;
  switch (type) {
    case kDnsTypeA:
      if (dataLength != 4) return false;
      answer.text = DottedAddress(message.subspan(dataStart, 4));
      break;
    case kDnsTypeNS:
    case kDnsTypeCNAME: {
      auto name = ReadNameWithin(message, dataStart, dataEnd);
      if (!name) return false;
      answer.text = std::move(*name);
      break;
    }
    case kDnsTypeMX: {
      if (dataLength < 3) return false;
      auto name = ReadNameWithin(message, dataStart + 2, dataEnd);
      if (!name) return false;
      answer.preference = ReadU16(message, dataStart);
      answer.text = std::move(*name);
      break;
    }
    default: {
      // Only MX-shaped records hold a name after two bytes; others give nothing.
      if (dataLength < 3) return true;
      // A bad name here skips only this record, whereas in the MX case it fails the whole reply.
      auto name = ReadNameWithin(message, dataStart + 2, dataEnd);
      if (!name) return true;
      answer.text = std::move(*name);
      break;
    }
  }
  answers.push_back(std::move(answer));
  return true;
}

}  // namespace

bool ReadName(std::span<const std::uint8_t> message, std::size_t& position, std::string& out) {
  std::string text;
  std::size_t cursor = position;
  std::optional<std::size_t> endOfName;   // where the name ends at its own place
  std::size_t wireLength = 1;             // the final 0 byte
  int hops = 0;
  // Example: at offset 40 the bytes 4 "mail" 0xC0 0x0C read "mail", then jump to offset 12 and
  // read the name there up to its 0 byte. Position is left at 47, past the pointer's two bytes.
  for (;;) {
    if (cursor >= message.size()) return false;
    const std::uint8_t length = message[cursor];
    if (length == 0) {
      if (!endOfName) endOfName = cursor + 1;
      break;
    }
    if ((length & kPointerMask) == kPointerMask) {
      // The hop count stops a chain of pointers that loops, such as a pointer to itself.
      if (cursor + 1 >= message.size() || ++hops > kMaxPointerHops) return false;
      if (!endOfName) endOfName = cursor + 2;
      // The low 6 bits of the first byte and the second byte form a 14-bit offset from the message
      // start, which the next pass checks against the size.
      cursor = static_cast<std::size_t>(((length & ~kPointerMask) << 8) | message[cursor + 1]);
      continue;
    }
    // Bytes 64 to 191 have the top bits 01 or 10, which are neither a plain label nor a pointer.
    if (length > kDnsMaxLabel) return false;   // 64..191: no plain label
    wireLength += 1u + length;
    if (wireLength > kDnsMaxNameWire) return false;
    if (message.size() - cursor - 1 < length) return false;
    if (!text.empty()) text += '.';
    for (std::size_t i = 1; i <= length; ++i) {
      if (!IsHostNameByte(message[cursor + i])) return false;
      text += static_cast<char>(message[cursor + i]);
    }
    cursor += 1u + length;
  }
  position = *endOfName;
  out = std::move(text);
  return true;
}

DnsReply ParseDnsReply(std::span<const std::uint8_t> message) {
  DnsReply reply;
  if (message.size() < kDnsHeaderSize) return reply;
  const std::uint16_t questionCount = ReadU16(message, 4);
  const std::uint16_t answerCount = ReadU16(message, 6);

  std::size_t position = kDnsHeaderSize;
  for (std::uint16_t i = 0; i < questionCount; ++i) {
    std::string name;
    // Each question is a name plus 4 bytes of type and class, and neither is compared with the
    // query.
    if (!ReadName(message, position, name) || message.size() - position < 4) return reply;
    position += 4;   // type and class
  }
  std::vector<DnsAnswer> answers;
  for (std::uint16_t i = 0; i < answerCount; ++i) {
    if (!ReadAnswer(message, position, answers)) return reply;
  }
  // Header fields are copied only once every counted record has parsed, so a failed parse returns
  // all defaults. The authority and additional sections are never read.
  reply.wellFormed = true;
  reply.id = ReadU16(message, 0);
  reply.isResponse = (message[2] & 0x80) != 0;
  reply.rcode = message[3] & 0x0F;
  reply.answers = std::move(answers);
  return reply;
}

}  // namespace ostrane
