#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostrane::testing {

using Bytes = std::vector<std::uint8_t>;

// Writes DNS reply messages for the tests, well formed or deliberately not.
// Answers' owner names point at the question (offset 12) unless given.
class DnsReplyBuilder {
 public:
  // A reply to `query` (the message as received, without length prefix):
  // same id, the response bit set, the question copied.
  static DnsReplyBuilder For(std::span<const std::uint8_t> query, std::uint8_t rcode = 0);
  DnsReplyBuilder(std::uint16_t id, std::uint8_t rcode);

  DnsReplyBuilder& Question(const std::string& name, std::uint16_t type);
  DnsReplyBuilder& Mx(std::uint16_t preference, const std::string& host);
  DnsReplyBuilder& A(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  DnsReplyBuilder& Cname(const std::string& target);
  DnsReplyBuilder& Record(std::uint16_t type, const Bytes& data, const Bytes& owner = {0xC0, 0x0C});
  // Overrides the answer count written in the header.
  DnsReplyBuilder& AnswerCount(std::uint16_t count);
  DnsReplyBuilder& Flags(std::uint8_t high, std::uint8_t low);

  Bytes Message() const;   // without length prefix
  Bytes Framed() const;    // with the TCP length prefix

  static Bytes Name(const std::string& dotted);   // uncompressed labels, no checks
  static Bytes Framed(const Bytes& message);

 private:
  std::uint16_t id_;
  std::uint8_t flagsHigh_ = 0x81;   // response, recursion desired
  std::uint8_t flagsLow_ = 0x80;    // recursion available, RCODE 0
  std::uint16_t questionCount_ = 0;
  std::uint16_t answerCount_ = 0;
  bool answerCountOverridden_ = false;
  Bytes question_;
  Bytes answers_;
};

// Question name and type of a query message (without length prefix).
std::string QueryName(std::span<const std::uint8_t> query);
std::uint16_t QueryType(std::span<const std::uint8_t> query);

}  // namespace ostrane::testing
