#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostrane {

// Record types the resolver asks for and reads.
inline constexpr std::uint16_t kDnsTypeA = 1;
inline constexpr std::uint16_t kDnsTypeNS = 2;
inline constexpr std::uint16_t kDnsTypeCNAME = 5;
inline constexpr std::uint16_t kDnsTypeMX = 15;

// Limits of a domain name on the wire.
inline constexpr std::size_t kDnsMaxLabel = 63;
inline constexpr std::size_t kDnsMaxNameWire = 255;   // length bytes and the final 0 included
inline constexpr std::size_t kDnsHeaderSize = 12;

// Preference given to every answer that is not an MX record.
inline constexpr std::uint16_t kDnsDefaultPreference = 20;

struct DnsAnswer {
  std::uint16_t type = 0;
  std::uint16_t preference = kDnsDefaultPreference;
  std::uint32_t ttl = 0;   // seconds the answer may be kept (a value with the top bit set reads as 0)
  std::string text;   // host name or dotted IPv4 address
};

struct DnsReply {
  bool wellFormed = false;   // false: every field below is unreliable
  std::uint16_t id = 0;
  bool isResponse = false;   // the QR bit
  std::uint8_t rcode = 0;    // low 4 bits of the fourth byte
  std::vector<DnsAnswer> answers;   // in reply order
};

// Expands the domain name at `position` of `message` into dotted text (no
// trailing dot; the root name gives ""). Compression pointers are followed
// with a hop limit; a label longer than 63 bytes, a label type other than a
// plain label or a pointer, a name longer than 255 bytes, a label byte that is
// not printable ASCII (or is a dot), or anything past the end of the message
// makes it fail. On success `position` is moved past the name where it
// started (past the first pointer when there is one).
bool ReadName(std::span<const std::uint8_t> message, std::size_t& position, std::string& out);

// Reads a whole reply message (without the TCP length prefix). Every count
// and length is checked against the message; a reply that breaks any of them
// comes back with wellFormed false and no answers.
//
// Answers by type: A gives its 4 data bytes in dotted form; NS and CNAME the
// name in the data; MX the exchange name after the 2-byte preference, with
// that preference. Any other type is read like MX-shaped records (a 2-byte
// field, then a name) with the default preference, and gives nothing when its
// data does not hold such a name.
DnsReply ParseDnsReply(std::span<const std::uint8_t> message);

}  // namespace ostrane
