// Query messages and the reply parser, without a network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "smtp/resolver/DnsQueryMessage.h"
#include "smtp/resolver/DnsReplyParser.h"
#include "smtp/resolver/tests/DnsReplyBuilder.h"

namespace ostrane {
namespace {

using testing::Bytes;
using testing::DnsReplyBuilder;

TEST(DnsQueryMessageTest, WritesOnlyNamesThatFitTheWireLimits) {
  const std::string label63(63, 'a');
  // Three 63-byte labels, a 61-byte label and three dots make 253 characters, the longest name
  // expected to be written; the failing cases add one character to it, or one to a label, to cross
  // each limit.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  struct Case {
    std::string name;
    bool written;
  } const cases[] = {
      {"example.test", true}, {"example.test.", true}, {label63 + ".test", true}, {name253, true},
      {"", false},            {".", false},            {"a..test", false},        {".test", false},
      {label63 + "a.test", false}, {name253 + "b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only whether a message comes back is checked, with MX as the type throughout; an empty name,
    // a lone dot, an empty label and a leading dot are all refused.
    EXPECT_EQ(BuildDnsQuery(1, c.name, kDnsTypeMX).has_value(), c.written);
  }
  // A single trailing dot is dropped before writing, so both spellings give byte-for-byte the same
  // query for the same id.
  EXPECT_EQ(BuildDnsQuery(7, "example.test.", kDnsTypeA), BuildDnsQuery(7, "example.test", kDnsTypeA));
}

TEST(DnsQueryMessageTest, IdsCountUpInTheLowByte) {
  const std::uint16_t first = NextDnsQueryId();
  // Each id is the previous one plus one, masked to 0..255, so 300 calls cross at least one wrap
  // from 255 to 0.
  for (int i = 1; i <= 300; ++i) {
    EXPECT_EQ(NextDnsQueryId(), static_cast<std::uint16_t>((first + i) & 0xFF));
  }
}

TEST(DnsReplyParserTest, FollowsPointersThatFollowPointers) {
  // "example.test" at 12, "mx" + pointer to it at 26, a pointer to that at 31.
  Bytes message(12, 0);
  const Bytes base = DnsReplyBuilder::Name("example.test");
  message.insert(message.end(), base.begin(), base.end());
  // Bytes 26 to 30 hold the label "mx" and then a pointer to offset 12; bytes 31 and 32 point at
  // 26, and the stray 0xAA at 33 only marks where reading must stop.
  message.insert(message.end(), {2, 'm', 'x', 0xC0, 12});
  message.insert(message.end(), {0xC0, 26, 0xAA});

  std::size_t position = 31;
  std::string name;
  ASSERT_TRUE(ReadName(message, position, name));
  EXPECT_EQ(name, "mx.example.test");
  EXPECT_EQ(position, 33u);   // past the first pointer, not where it led

  position = message.size() - 1;
  // The last byte, 0xAA, reads as a label of 170 bytes with nothing after it.
  EXPECT_FALSE(ReadName(message, position, name));   // runs off the end
}

TEST(DnsReplyParserTest, ReadsAnswersOfEveryKindInReplyOrder) {
  const Bytes message = DnsReplyBuilder(0x0102, 0)
                            .Question("example.test", kDnsTypeMX)
                            .Mx(5, "mx.example.test")
                            .A(192, 0, 2, 1)
                            .Cname("real.example.test")
                            .Record(kDnsTypeNS, DnsReplyBuilder::Name("ns.example.test"))
                            .Mx(7, "")   // a null MX host
                            .Message();
  const DnsReply reply = ParseDnsReply(message);
  ASSERT_TRUE(reply.wellFormed);
  EXPECT_EQ(reply.id, 0x0102);
  EXPECT_TRUE(reply.isResponse);
  // The NS record's name and the null MX host both count as answers; answers other than MX carry
  // preference 20 in these expectations.
  ASSERT_EQ(reply.answers.size(), 5u);
  const std::pair<std::string, std::uint16_t> expected[] = {
      {"mx.example.test", 5}, {"192.0.2.1", 20}, {"real.example.test", 20}, {"ns.example.test", 20}, {"", 7}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(reply.answers[i].text, expected[i].first);
    EXPECT_EQ(reply.answers[i].preference, expected[i].second);
  }
}

TEST(DnsReplyParserTest, RejectsAnAddressRecordOfTheWrongSize) {
  const Bytes message = DnsReplyBuilder(1, 0).Record(kDnsTypeA, {192, 0, 2, 1, 9}).Message();
  EXPECT_FALSE(ParseDnsReply(message).wellFormed);
}

}  // namespace
}  // namespace ostrane
