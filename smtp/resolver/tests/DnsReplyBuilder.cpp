/*
 * Assembles DNS messages byte by byte for the tests: a header, a question section and answer
 * records, with every 16-bit field written high byte first by AppendU16. The builder collects
 * question and answer bytes as its methods are called, and Message joins them behind a header that
 * carries the counts, leaving the authority and additional counts at zero. Framed adds the
 * two-byte length that precedes a message over TCP, and For starts a reply from a received query.
 * QueryName and QueryType read a query's question back, so scripted servers can choose an answer.
 */
#include "smtp/resolver/tests/DnsReplyBuilder.h"

#include "smtp/resolver/DnsReplyParser.h"

namespace ostrane::testing {
namespace {

void AppendU16(Bytes& out, std::uint16_t value) {
  // High byte first: 300 is written as 0x01, 0x2C.
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

DnsReplyBuilder DnsReplyBuilder::For(std::span<const std::uint8_t> query, std::uint8_t rcode) {
  DnsReplyBuilder builder(static_cast<std::uint16_t>((query[0] << 8) | query[1]), rcode);
  // All bytes after the 12-byte header are taken as one question, so the query must hold nothing
  // else.
  builder.question_.assign(query.begin() + 12, query.end());
  builder.questionCount_ = 1;
  return builder;
}

DnsReplyBuilder::DnsReplyBuilder(std::uint16_t id, std::uint8_t rcode) : id_(id) {
  // 0x80 sets the recursion-available bit and the low four bits carry the response code, so rcode
  // 3 gives 0x83.
  flagsLow_ = static_cast<std::uint8_t>(0x80 | (rcode & 0x0F));
}

DnsReplyBuilder& DnsReplyBuilder::Question(const std::string& name, std::uint16_t type) {
  const Bytes encoded = Name(name);
  question_.insert(question_.end(), encoded.begin(), encoded.end());
  AppendU16(question_, type);
  AppendU16(question_, 1);
  ++questionCount_;
  return *this;
}

DnsReplyBuilder& DnsReplyBuilder::Mx(std::uint16_t preference, const std::string& host) {
  Bytes data;
  AppendU16(data, preference);
  const Bytes name = Name(host);
  data.insert(data.end(), name.begin(), name.end());
  return Record(kDnsTypeMX, data);
}

DnsReplyBuilder& DnsReplyBuilder::A(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return Record(kDnsTypeA, Bytes{a, b, c, d});
}

DnsReplyBuilder& DnsReplyBuilder::Cname(const std::string& target) {
  return Record(kDnsTypeCNAME, Name(target));
}

DnsReplyBuilder& DnsReplyBuilder::Record(std::uint16_t type, const Bytes& data, const Bytes& owner) {
  answers_.insert(answers_.end(), owner.begin(), owner.end());
  AppendU16(answers_, type);
  AppendU16(answers_, 1);   // class IN
  // The 32-bit TTL is written as two halves, 0 and 300, which gives 300 seconds.
  AppendU16(answers_, 0);   // TTL
  AppendU16(answers_, 300);
  AppendU16(answers_, static_cast<std::uint16_t>(data.size()));
  answers_.insert(answers_.end(), data.begin(), data.end());
  // After AnswerCount the header keeps the given count, whatever records follow.
  if (!answerCountOverridden_) ++answerCount_;
  return *this;
}

DnsReplyBuilder& DnsReplyBuilder::AnswerCount(std::uint16_t count) {
  answerCount_ = count;
  answerCountOverridden_ = true;
  return *this;
}

DnsReplyBuilder& DnsReplyBuilder::Flags(std::uint8_t high, std::uint8_t low) {
  flagsHigh_ = high;
  flagsLow_ = low;
  return *this;
}

Bytes DnsReplyBuilder::Message() const {
  Bytes message;
  AppendU16(message, id_);
  message.push_back(flagsHigh_);
  message.push_back(flagsLow_);
  AppendU16(message, questionCount_);
  AppendU16(message, answerCount_);
  AppendU16(message, 0);
  AppendU16(message, 0);
  message.insert(message.end(), question_.begin(), question_.end());
  message.insert(message.end(), answers_.begin(), answers_.end());
  return message;
}

Bytes DnsReplyBuilder::Framed() const { return Framed(Message()); }

Bytes DnsReplyBuilder::Framed(const Bytes& message) {
  Bytes framed;
  AppendU16(framed, static_cast<std::uint16_t>(message.size()));
  framed.insert(framed.end(), message.begin(), message.end());
  return framed;
}

Bytes DnsReplyBuilder::Name(const std::string& dotted) {
  Bytes out;
  std::size_t start = 0;
  while (start < dotted.size()) {
    std::size_t end = dotted.find('.', start);
    if (end == std::string::npos) end = dotted.size();
    // Each label's length byte comes before its characters, so "mx.test" becomes 2 m x 4 t e s t
    // 0, and an empty string becomes only the final 0.
    out.push_back(static_cast<std::uint8_t>(end - start));
    out.insert(out.end(), dotted.begin() + static_cast<std::ptrdiff_t>(start),
               dotted.begin() + static_cast<std::ptrdiff_t>(end));
    start = end + 1;
  }
  out.push_back(0);
  return out;
}

std::string QueryName(std::span<const std::uint8_t> query) {
  std::size_t position = 12;
  std::string name;
  // The name starts right after the 12-byte header; "?" stands for one that cannot be read.
  return ReadName(query, position, name) ? name : std::string("?");
}

std::uint16_t QueryType(std::span<const std::uint8_t> query) {
  // The type sits four bytes from the end, just before the class, so this holds only when the
  // question ends the query.
  const std::size_t at = query.size() - 4;
  return static_cast<std::uint16_t>((query[at] << 8) | query[at + 1]);
}

}  // namespace ostrane::testing
