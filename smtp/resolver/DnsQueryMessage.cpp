/*
 * Builds a TCP DNS query in one buffer. It writes a zeroed 2-byte length slot, the 12-byte header,
 * the question name as labels, then type and class, and at the end fills the slot with the size of
 * everything behind it. A name that cannot be encoded makes BuildDnsQuery return nothing.
 */
#include "smtp/resolver/DnsQueryMessage.h"

#include <atomic>

#include "smtp/resolver/DnsReplyParser.h"

namespace ostrane {
namespace {

constexpr std::uint8_t kRecursionDesired = 0x01;
constexpr std::uint16_t kClassIn = 1;

void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Example: "mx.example.com." gives 2 "mx" 7 "example" 3 "com" 0, a wire length of 16. "a..b",
// "a.." or a 64-byte label fails, and the bytes appended before the failure stay in `out`.
bool AppendLabels(std::vector<std::uint8_t>& out, std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return false;
  std::size_t wireLength = 1;   // the final 0 byte
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    const std::size_t end = dot == std::string::npos ? name.size() : dot;
    const std::size_t length = end - start;
    if (length == 0 || length > kDnsMaxLabel) return false;
    wireLength += 1 + length;
    if (wireLength > kDnsMaxNameWire) return false;
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(start),
               name.begin() + static_cast<std::ptrdiff_t>(end));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  out.push_back(0);
  return true;
}

}  // namespace

std::uint16_t NextDnsQueryId() {
  static std::atomic<unsigned> counter{0};
  return static_cast<std::uint16_t>((counter.fetch_add(1) + 1) & 0xFF);
}

std::optional<std::vector<std::uint8_t>> BuildDnsQuery(std::uint16_t id, const std::string& name,
                                                       std::uint16_t type) {
  std::vector<std::uint8_t> message;
  AppendU16(message, 0);   // length prefix, filled in below
  AppendU16(message, id);
  // The byte after the id is the high flags byte, whose lowest bit is recursion desired; the low
  // flags byte stays 0.
  message.push_back(kRecursionDesired);
  message.push_back(0);
  AppendU16(message, 1);   // one question
  AppendU16(message, 0);   // no answers,
  AppendU16(message, 0);   // authority records
  AppendU16(message, 0);   // or additional records
  if (!AppendLabels(message, name)) return std::nullopt;
  AppendU16(message, type);
  AppendU16(message, kClassIn);
  // The prefix counts only the bytes after itself: 12 header bytes, a 16-byte name and 4 type and
  // class bytes give 32.
  const std::size_t length = message.size() - 2;
  message[0] = static_cast<std::uint8_t>(length >> 8);
  message[1] = static_cast<std::uint8_t>(length & 0xFF);
  return message;
}

}  // namespace ostrane
