// CResolver against a scripted DNS-over-TCP name server on 127.0.0.3 port 53
// (each case runs in its own network namespace).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <thread>

#include "platform/loop/Clock.h"
#include "smtp/resolver/DnsCache.h"
#include "smtp/resolver/Resolver.h"
#include "smtp/resolver/tests/DnsReplyBuilder.h"
#include "smtp/resolver/tests/ScriptedDnsServer.h"

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::Bytes;
using testing::DnsReplyBuilder;
using testing::DnsScript;
using testing::QueryName;
using testing::QueryType;
using testing::Reply;
using testing::ScriptedDnsServer;
using testing::ScriptedReply;
using testing::Silent;

constexpr const char* kServer = "127.0.0.3";
constexpr std::uint16_t kDnsPort = 53;

// Answers per question (name and type); every other question gets a reply without answers.
using Zone = std::map<std::pair<std::string, std::uint16_t>, std::function<void(DnsReplyBuilder&)>>;

// Each reply copies the query's id and question; a question found in the zone gets its records
// from the zone's function, and any other question gets a reply with no answers and response code
// 0.
DnsScript Answers(Zone zone) {
  return [zone = std::move(zone)](const Bytes& query) {
    DnsReplyBuilder reply = DnsReplyBuilder::For(query);
    const auto found = zone.find({QueryName(query), QueryType(query)});
    if (found != zone.end()) found->second(reply);
    return Reply(reply);
  };
}

class ResolverTest : public ::testing::Test {
 protected:
  // Callers shorten the receive wait to keep time-out cases quick; the connect wait is cut to 2 s,
  // and trace lines are collected into traces_.
  ResolverOptions Options(std::chrono::milliseconds receiveTimeout = 5s) {
    ResolverOptions options;   // the port stays the system's "domain" port
    options.receiveTimeout = receiveTimeout;
    options.connectTimeout = 2s;
    options.trace = [this](const std::string& line) { traces_.push_back(line); };
    return options;
  }
  std::vector<std::string> traces_;
};

// Question names and types of what the server received.
std::vector<std::pair<std::string, std::uint16_t>> Questions(const ScriptedDnsServer& server) {
  std::vector<std::pair<std::string, std::uint16_t>> out;
  for (const Bytes& framed : server.Queries()) {
    // Recorded queries still carry the two-byte TCP length, which is skipped before the question
    // is read.
    const Bytes query(framed.begin() + 2, framed.end());
    out.emplace_back(QueryName(query), QueryType(query));
  }
  return out;
}

TEST_F(ResolverTest, SendsTheExactQueryBytesWithAnIdRaisedByOnePerQuery) {
  ScriptedDnsServer server(kServer, kDnsPort, Answers({}));
  CResolver resolver(kServer, Options());
  resolver.Query("mail.example.org", kDnsTypeMX);
  resolver.Query("mail.example.org", kDnsTypeA);

  const std::vector<Bytes> queries = server.Queries();
  ASSERT_EQ(queries.size(), 2u);
  // The starting id is not fixed, so its low byte is read from the first query; byte 2, the id's
  // high byte, is expected to be 0.
  const std::uint8_t id = queries[0][3];
  // Length 0x0022 = 34: a 12-byte header with flags 0x01 0x00 and one question, 18 bytes of name,
  // then type 15 and class 1.
  const Bytes expected = {0x00, 0x22, 0x00, id,  0x01, 0x00, 0x00, 0x01, 0,   0,   0,   0,
                          0,    0,    4,    'm', 'a',  'i',  'l',  7,    'e', 'x', 'a', 'm',
                          'p',  'l',  'e',  3,   'o',  'r',  'g',  0,    0,   15,  0,   1};
  EXPECT_EQ(queries[0], expected);
  EXPECT_EQ(queries[1][2], 0);
  EXPECT_EQ(queries[1][3], static_cast<std::uint8_t>(id + 1));
  // The type's low byte sits three bytes before the end, ahead of the two class bytes.
  EXPECT_EQ(queries[1][queries[1].size() - 3], kDnsTypeA);
}

TEST_F(ResolverTest, OrdersMxHostsByTheMostPreferredFirstThenReplyOrder) {
  struct Case {
    std::vector<std::uint16_t> preferences;
    std::vector<std::string> expected;
  };
  // The expected lists match one rule: each answer goes in front when its preference is no higher
  // than that of the host now first, and otherwise at the end. So 10, 30, 20 stays in reply order
  // because neither 30 nor 20 is at most 10, while 20, 10, 10, 30 becomes h2, h1, h0, h3.
  const Case cases[] = {
      {{10, 30, 20}, {"h0-10", "h1-30", "h2-20"}},
      {{30, 20, 10}, {"h2-10", "h1-20", "h0-30"}},
      {{10, 10}, {"h1-10", "h0-10"}},
      {{20, 10, 10, 30}, {"h2-10", "h1-10", "h0-20", "h3-30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.preferences));
    // Host "h<i>-<preference>" for the i-th answer.
    const auto mxRecords = [&](DnsReplyBuilder& reply) {
      for (std::size_t i = 0; i < c.preferences.size(); ++i) {
        const std::uint16_t preference = c.preferences[i];
        reply.Mx(preference, "h" + std::to_string(i) + "-" + std::to_string(preference));
      }
    };
    ScriptedDnsServer server(kServer, kDnsPort, Answers({{{"example.test", kDnsTypeMX}, mxRecords}}));
    CResolver resolver(kServer, Options());
    // A fresh server and resolver per case, so every lookup is a real exchange and no kept answer
    // carries over.
    EXPECT_EQ(resolver.LookupMX("user@example.test"), static_cast<int>(c.expected.size()));
    EXPECT_THAT(resolver.Results(), ElementsAreArray(c.expected));
  }
}

TEST_F(ResolverTest, ResolveReplacesAnAliasMxHostByItsCanonicalName) {
  ScriptedDnsServer server(kServer, kDnsPort,
                           Answers({{{"example.test", kDnsTypeMX},
                                     [](auto& r) { r.Mx(10, "alias.example.test").Mx(20, "direct.example.test"); }},
                                    {{"alias.example.test", kDnsTypeCNAME},
                                     [](auto& r) { r.Cname("real.example.test"); }}}));
  CResolver resolver(kServer, Options());
  // Resolve appends, so the entry already present is kept and is not counted in the returned 2;
  // the angle brackets around the address are dropped before asking.
  std::vector<std::string> hosts = {"kept"};
  EXPECT_EQ(resolver.Resolve("<user@example.test>", hosts), 2);

  EXPECT_THAT(hosts, ElementsAre("kept", "real.example.test", "direct.example.test"));
  // Each MX host is asked about as an alias; direct.example.test gets no CNAME answer and so stays
  // as it is.
  EXPECT_THAT(Questions(server), ElementsAre(std::pair{std::string("example.test"), kDnsTypeMX},
                                             std::pair{std::string("alias.example.test"), kDnsTypeCNAME},
                                             std::pair{std::string("direct.example.test"), kDnsTypeCNAME}));
  EXPECT_THAT(traces_, ::testing::Contains("Resolver: Number of Domains Resolved: 2"));
  EXPECT_THAT(traces_, ::testing::Contains("Resolver: [Result from DNS] real.example.test"));
}

TEST_F(ResolverTest, ResolveFallsBackToAddressesWhenTheDomainHasNoMx) {
  ScriptedDnsServer server(kServer, kDnsPort, Answers({{{"plain.test", kDnsTypeA}, [](auto& r) {
                                                         r.A(192, 0, 2, 7).A(192, 0, 2, 8);
                                                       }}}));
  CResolver resolver(kServer, Options());
  std::vector<std::string> hosts;
  // The MX question is answered with no records, so the A records of the domain itself become the
  // hosts.
  EXPECT_EQ(resolver.Resolve("user@plain.test", hosts), 2);

  // Addresses share one preference, so the later answer comes first.
  EXPECT_THAT(hosts, ElementsAre("192.0.2.8", "192.0.2.7"));
  EXPECT_THAT(Questions(server), ElementsAre(std::pair{std::string("plain.test"), kDnsTypeMX},
                                             std::pair{std::string("plain.test"), kDnsTypeA}));
  EXPECT_THAT(traces_, ::testing::IsSupersetOf({"Resolver: Number of Domains Resolved: 0",
                                                "Resolver: Number of domains resolved by address: 2",
                                                "Resolver: [Result from DNS] 192.0.2.8"}));
}

TEST_F(ResolverTest, LiteralAddressDomainsAreAnsweredWithoutAQuery) {
  ScriptedDnsServer server(kServer, kDnsPort, Answers({}));
  CResolver resolver(kServer, Options());
  // Brackets, angle brackets and text after white space are stripped; each case is answered
  // without a query, as the empty query list below confirms.
  for (const char* address : {"user@[192.0.2.1]", "<user@192.0.2.1>", "user@192.0.2.1 trailing"}) {
    SCOPED_TRACE(address);
    std::vector<std::string> hosts;
    EXPECT_EQ(resolver.Resolve(address, hosts), 1);
    EXPECT_THAT(hosts, ElementsAre("192.0.2.1"));
  }
  EXPECT_EQ(resolver.LookupAddress("user@192.0.2.9"), 1);
  EXPECT_THAT(resolver.Results(), ElementsAre("192.0.2.9"));
  EXPECT_THAT(server.Queries(), IsEmpty());
}

TEST_F(ResolverTest, AddressWithoutAtSignIsRefusedWithoutAQuery) {
  ScriptedDnsServer server(kServer, kDnsPort, Answers({}));
  CResolver resolver(kServer, Options());
  // Without an "@" no domain is split out, so both calls return 0 before any connection.
  EXPECT_EQ(resolver.LookupMX("user"), 0);
  EXPECT_EQ(resolver.LookupAddress("user example.test"), 0);
  EXPECT_THAT(traces_, ElementsAre("Resolver: Invalid Resolver format... "));
  EXPECT_THAT(server.Queries(), IsEmpty());
}

TEST_F(ResolverTest, KeepsTheLastAnswerPerNameAndType) {
  ScriptedDnsServer server(kServer, kDnsPort,
                           Answers({{{"example.test", kDnsTypeMX}, [](auto& r) { r.Mx(10, "mx.example.test"); }},
                                    {{"example.test", kDnsTypeA}, [](auto& r) { r.A(192, 0, 2, 1); }}}));
  CResolver resolver(kServer, Options());
  // The second address differs only in its local part; the question, example.test MX, is the one
  // kept, so only one query reaches the server.
  EXPECT_EQ(resolver.LookupMX("a@example.test"), 1);
  EXPECT_EQ(resolver.LookupMX("b@example.test"), 1);
  EXPECT_THAT(resolver.Results(), ElementsAre("mx.example.test"));
  EXPECT_EQ(server.Queries().size(), 1u);

  // Same name, another type: asked again.
  EXPECT_EQ(resolver.LookupAddress("a@example.test"), 1);
  EXPECT_THAT(resolver.Results(), ElementsAre("192.0.2.1"));
  EXPECT_EQ(server.Queries().size(), 2u);

  // A literal answer replaces the results, so the kept answer is gone.
  EXPECT_EQ(resolver.LookupMX("a@[192.0.2.5]"), 1);
  EXPECT_EQ(resolver.LookupAddress("a@example.test"), 1);
  EXPECT_THAT(resolver.Results(), ElementsAre("192.0.2.1"));
  EXPECT_EQ(server.Queries().size(), 3u);
}

// The mail hosts' addresses come from the name server: a dotted host is its
// own, alias records in an answer are not addresses, a host without one adds
// nothing, and only a question left unanswered is a failure of the server.
TEST_F(ResolverTest, AddressesOfMailHostsComeFromTheNameServer) {
  // Only A questions get records: mx1 gets an address, alias gets a CNAME plus an address,
  // silent.example.test gets no reply at all, and every other host gets an empty reply.
  ScriptedDnsServer server(kServer, kDnsPort, [](const Bytes& query) {
    DnsReplyBuilder reply = DnsReplyBuilder::For(query);
    const std::string name = QueryName(query);
    if (QueryType(query) != kDnsTypeA) return Reply(reply);
    if (name == "silent.example.test") return Silent();
    if (name == "mx1.example.test") reply.A(192, 0, 2, 1);
    if (name == "alias.example.test") reply.Cname("mx1.example.test").A(192, 0, 2, 3);
    return Reply(reply);
  });
  // A 1 s receive wait keeps the silent question short.
  CResolver resolver(kServer, Options(1s));
  std::vector<std::string> addresses;
  // The dotted host needs no question; none.example.test adds nothing, and the CNAME record in
  // alias's answer is skipped, which leaves three addresses.
  EXPECT_EQ(resolver.AddressesOf({"mx1.example.test", "192.0.2.9", "none.example.test", "alias.example.test"},
                                 addresses),
            3);
  EXPECT_THAT(addresses, ElementsAre("192.0.2.1", "192.0.2.9", "192.0.2.3"));
  EXPECT_FALSE(resolver.NameServerFailed());

  addresses.clear();
  EXPECT_EQ(resolver.AddressesOf({"none.example.test"}, addresses), 0);
  EXPECT_FALSE(resolver.NameServerFailed());  // answered: the host has no address
  EXPECT_EQ(resolver.AddressesOf({"silent.example.test"}, addresses), 0);
  EXPECT_TRUE(resolver.NameServerFailed());
  // mx1 gives one address, the silence stops the walk before alias is asked, and because one
  // address was found the failure is not set.
  EXPECT_EQ(resolver.AddressesOf({"mx1.example.test", "silent.example.test", "alias.example.test"}, addresses), 1);
  EXPECT_FALSE(resolver.NameServerFailed());  // one host's address is enough
  EXPECT_EQ(server.QueriesFor("alias.example.test"), 1);  // not asked again after the silence
}

TEST_F(ResolverTest, ASilentServerTimesOutAndResolveTriesMxThreeTimes) {
  // The server takes each query but never replies, so each exchange ends at the 150 ms receive
  // wait.
  ScriptedDnsServer server(kServer, kDnsPort, [](const Bytes&) { return Silent(); });
  CResolver resolver(kServer, Options(150ms));
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> hosts;
  EXPECT_EQ(resolver.Resolve("user@example.test", hosts), 0);
  // Three waits of 150 ms, far below three of the default 10 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the receive wait given was not used";

  EXPECT_THAT(hosts, IsEmpty());
  EXPECT_TRUE(resolver.NameServerFailed());
  // The MX question is sent three times before Resolve falls back to one A question, which is not
  // repeated.
  EXPECT_THAT(Questions(server), ElementsAre(std::pair{std::string("example.test"), kDnsTypeMX},
                                             std::pair{std::string("example.test"), kDnsTypeMX},
                                             std::pair{std::string("example.test"), kDnsTypeMX},
                                             std::pair{std::string("example.test"), kDnsTypeA}));
  // Here -1 is the receive-error result of the lookups, not a count.
  EXPECT_THAT(traces_, ::testing::IsSupersetOf({"Resolver: Number of Domains Resolved: -1",
                                                "Resolver: Number of domains resolved by address: -1"}));
}

TEST_F(ResolverTest, RefusedConnectionGivesNoResultsAndNoRetry) {
  // No server is started, so the connection is refused; unlike the silent server, neither lookup
  // is retried.
  CResolver resolver(kServer, Options());
  std::vector<std::string> hosts;
  EXPECT_EQ(resolver.Resolve("user@example.test", hosts), 0);
  EXPECT_THAT(hosts, IsEmpty());
  EXPECT_TRUE(resolver.NameServerFailed());
  // One failed connect for MX, one for the address fallback.
  EXPECT_THAT(traces_, ElementsAre("Resolver: Error on Connect to DNS!! Error: 10061",
                                   "Resolver: Number of Domains Resolved: 0",
                                   "Resolver: Error on Connect to DNS!! Error: 10061",
                                   "Resolver: Number of domains resolved by address: 0"));
}

TEST_F(ResolverTest, ConnectTimesOutWhenTheServerTakesNoConnection) {
  // A listener with a full accept queue drops further connection requests.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kDnsPort);
  ::inet_pton(AF_INET, kServer, &local.sin_addr);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  // The two non-blocking fillers below take the room in the queue of a listener with backlog 0;
  // the pause gives their handshakes time before the resolver tries.
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(filler, reinterpret_cast<sockaddr*>(&local), sizeof local);
    fillers.push_back(filler);
  }
  std::this_thread::sleep_for(50ms);

  ResolverOptions options = Options();
  options.connectTimeout = 200ms;
  CResolver resolver(kServer, options);
  const auto start = std::chrono::steady_clock::now();
  // A connect that times out yields 0, not the -1 of a receive error.
  EXPECT_EQ(resolver.Query("example.test", kDnsTypeMX), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the 200 ms connect wait, not the default 10 s";
  EXPECT_THAT(traces_, ElementsAre("Resolver: Error on Connect to DNS!! Error: 10060"));
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

TEST_F(ResolverTest, NameServerGivenByNameOrAsAnInvalidAddress) {
  ScriptedDnsServer server("127.0.0.1", kDnsPort,
                           Answers({{{"example.test", kDnsTypeMX}, [](auto& r) { r.Mx(10, "mx.example.test"); }}}));
  {
    // A host name given for the name server is looked up, here reaching the server on 127.0.0.1.
    CResolver resolver("localhost", Options());
    EXPECT_EQ(resolver.LookupMX("user@example.test"), 1);
  }
  {
    CResolver resolver("0.0.0.0", Options());
    EXPECT_EQ(resolver.LookupMX("user@example.test"), 0);
  }
  EXPECT_THAT(traces_, ::testing::Contains(
                           "Resolver: Invalid Address for DNS. Please reenter yer DNS address, or contact "
                           "your local ISP if you do not know it"));
  EXPECT_EQ(server.Queries().size(), 1u);
}

// Only a name server that gave no proper answer makes an empty result a
// failure for now; "no records" and "no such domain" are answers about the domain.
TEST_F(ResolverTest, TellsANameServerFailureFromADomainWithoutHosts) {
  struct Case {
    const char* what;
    std::uint8_t rcode;
    bool failed;
  };
  // Response codes 0 and 3 are answers about the domain; code 2, the server failure case, is
  // treated like no answer.
  for (const Case c : {Case{"no records", 0, false}, Case{"no such domain", 3, false},
                       Case{"server failure", 2, true}}) {
    SCOPED_TRACE(c.what);
    ScriptedDnsServer server(kServer, kDnsPort,
                             [&](const Bytes& q) { return Reply(DnsReplyBuilder::For(q, c.rcode)); });
    CResolver resolver(kServer, Options());
    std::vector<std::string> hosts;
    EXPECT_EQ(resolver.Resolve("user@example.test", hosts), 0);
    EXPECT_EQ(resolver.NameServerFailed(), c.failed);
  }
}

// Replies a broken or hostile name server may send. None may crash or hang
// the resolver; the well-formed ones among them must still be read right.
struct HostileCase {
  const char* what;
  std::function<ScriptedReply(const Bytes& query)> reply;
  int expected;
};

Bytes Cut(Bytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

// A well-formed reply with one MX answer, which most cases below mangle.
DnsReplyBuilder OneMx(const Bytes& query) { return DnsReplyBuilder::For(query).Mx(10, "mx.example.test"); }

// The trickling reply is 63 bytes framed, so at one byte per 100 ms it needs about 6.3 s, well
// past the 1 s receive wait that bounds the whole reply rather than each read; at 1 ms per byte
// the same reply arrives in time.
const HostileCase kHostileCases[] = {
    {"announced length longer than what is sent",
     [](const Bytes& q) { return ScriptedReply{Cut(OneMx(q).Framed(), 20)}; }, -1},
    {"closed right after the length prefix",
     [](const Bytes& q) { return ScriptedReply{Cut(OneMx(q).Framed(), 2)}; }, -1},
    {"closed inside the length prefix",
     [](const Bytes& q) { return ScriptedReply{Cut(OneMx(q).Framed(), 1)}; }, -1},
    {"server silent", [](const Bytes&) { return Silent(); }, -1},
    {"reply trickling in past the time-out",
     [](const Bytes& q) { return ScriptedReply{OneMx(q).Framed(), 1, 100ms}; }, -1},
    {"empty message", [](const Bytes&) { return ScriptedReply{Bytes{0, 0}}; }, 0},
    {"message shorter than a header",
     [](const Bytes& q) { return ScriptedReply{DnsReplyBuilder::Framed(Cut(OneMx(q).Message(), 5))}; }, 0},
    {"answer cut in the middle",
     [](const Bytes& q) {
       const Bytes message = OneMx(q).Message();
       // Six bytes short of the full message, so the end of the MX host name is lost while the
       // length prefix matches what is sent: the message arrives whole but does not parse.
       return ScriptedReply{DnsReplyBuilder::Framed(Cut(message, message.size() - 6))};
     },
     0},
    {"answer count far beyond the answers",
     [](const Bytes& q) { return Reply(OneMx(q).AnswerCount(0xFFFF)); }, 0},
    {"data length past the end",
     [](const Bytes& q) {
       Bytes message = OneMx(q).Message();
       // The MX data is 19 bytes (a 2-byte preference plus 17 for the name), so the high byte of
       // its length field lies 21 bytes from the end; 0x40 announces at least 16384 bytes.
       message[message.size() - 21] = 0x40;   // high byte of the MX record's data length
       return ScriptedReply{DnsReplyBuilder::Framed(message)};
     },
     0},
    {"pointer loop in the data name",
     [](const Bytes& q) {
       // The CNAME data is a pointer to itself.
       const std::size_t dataAt = OneMx(q).Message().size() + 12;
       // The new CNAME record starts where OneMx's message ends; 12 bytes later, after the pointer
       // owner, type, class, TTL and length, comes its data, which is exactly where this pointer
       // leads.
       const Bytes self = {static_cast<std::uint8_t>(0xC0 | (dataAt >> 8)), static_cast<std::uint8_t>(dataAt)};
       return Reply(OneMx(q).Record(kDnsTypeCNAME, self));
     },
     0},
    {"pointer loop in the owner name",
     [](const Bytes& q) {
       // For copies the question, so the reply's first answer, and with it its owner name, starts
       // at the query's own size.
       const std::size_t ownerAt = q.size();
       const Bytes self = {static_cast<std::uint8_t>(0xC0 | (ownerAt >> 8)), static_cast<std::uint8_t>(ownerAt)};
       return Reply(DnsReplyBuilder::For(q).Record(kDnsTypeMX, {0, 10, 2, 'm', 'x', 0}, self));
     },
     0},
    {"pointer past the end",
     [](const Bytes& q) { return Reply(DnsReplyBuilder::For(q).Record(kDnsTypeCNAME, {0xFF, 0xFF})); }, 0},
    {"label longer than 63",
     [](const Bytes& q) { return Reply(DnsReplyBuilder::For(q).Mx(10, std::string(64, 'a') + ".test")); }, 0},
    {"name longer than 255",
     [](const Bytes& q) {
       // Five labels of 60 plus four dots make a 304-character name.
       const std::string label(60, 'a');
       return Reply(DnsReplyBuilder::For(q).Mx(10, label + "." + label + "." + label + "." + label + "." + label));
     },
     0},
    {"label holding a NUL byte",
     [](const Bytes& q) { return Reply(DnsReplyBuilder::For(q).Record(kDnsTypeCNAME, {3, 'a', 0, 'b', 0})); },
     0},
    {"reply to another query",
     [](const Bytes& q) {
       Bytes other = q;
       // Flipping the id's low byte makes the reply carry a different id from the one sent.
       other[1] ^= 0xFF;
       return Reply(OneMx(other));
     },
     0},
    {"error code with answers",
     [](const Bytes& q) { return Reply(DnsReplyBuilder::For(q, 3).Mx(10, "mx.example.test")); }, 0},
    {"query sent back instead of a reply", [](const Bytes& q) { return Reply(OneMx(q).Flags(0x01, 0x00)); }, 0},
    {"reply sent one byte at a time",
     [](const Bytes& q) { return ScriptedReply{OneMx(q).Framed(), 1, 1ms}; }, 1},
    {"owner name written out in full",
     [](const Bytes& q) {
       Bytes data = {0, 10};
       const Bytes host = DnsReplyBuilder::Name("mx.example.test");
       data.insert(data.end(), host.begin(), host.end());
       // The owner is written as labels instead of a pointer to the question, and it must be read
       // the same way.
       return Reply(DnsReplyBuilder::For(q).Record(kDnsTypeMX, data, DnsReplyBuilder::Name("example.test")));
     },
     1},
    {"other record types among the answers",
     [](const Bytes& q) {
       // Only the MX answer counts; the IPv6 and text records are passed over.
       return Reply(OneMx(q)
                        .Record(28, Bytes(16, 0x20))   // an IPv6 address
                        .Record(16, {2, 'h', 'i'}));   // a short text
     },
     1},
    {"reply longer than 2048 bytes",
     [](const Bytes& q) {
       DnsReplyBuilder reply = DnsReplyBuilder::For(q);
       // A hundred MX answers of about 46 bytes each make a reply of about 4.6 kB, and all hundred
       // are expected back.
       for (int i = 0; i < 100; ++i) reply.Mx(10, "mail-exchanger-" + std::to_string(i) + ".example.test");
       return Reply(reply);
     },
     100},
};

// gtest uses this to name a case by its description in failure output.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.what; }

class HostileReplyTest : public ResolverTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileReplyTest, IsHandledWithoutCrashOrHang) {
  ScriptedDnsServer server(kServer, kDnsPort, GetParam().reply);
  CResolver resolver(kServer, Options(1s));
  const auto start = std::chrono::steady_clock::now();
  // Query is called directly, so the expected number is that of a single exchange.
  EXPECT_EQ(resolver.Query("example.test", kDnsTypeMX), GetParam().expected);
  // 30 s far exceeds the 1 s receive wait and the 2 s connect wait, so only a hang breaks this
  // bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "a hang";
  if (GetParam().expected == 1) {
    EXPECT_THAT(resolver.Results(), ElementsAre("mx.example.test"));
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, HostileReplyTest, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                           std::string name;
                           for (const char* c = param.param.what; *c; ++c) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // everything else is dropped.
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// Resolvers that share a cache ask the name server once per name and type
// while the answer lives (the smallest TTL of its records, 300 s here); a
// reply without answers is kept for the cache's negative time; a failed
// exchange is not kept at all.
TEST_F(ResolverTest, ASharedCacheAnswersForTheRecordsTimeToLive) {
  // The installed manual clock lets the cache's entries age only when the test advances it.
  ManualClock clock;
  ScopedClock installed(clock);
  // The MX host is a dotted address, so Resolve asks no CNAME question for it; the query counts
  // below rely on that.
  ScriptedDnsServer server(kServer, kDnsPort,
                           Answers({{{"example.test", kDnsTypeMX}, [](auto& r) { r.Mx(10, "12.0.0.7"); }},
                                    {{"plain.test", kDnsTypeA}, [](auto& r) { r.A(192, 0, 2, 7); }}}));
  // Room for 16 entries, an hour as the longest keep, and 60 s for a reply without answers.
  DnsCache cache(DnsCache::Limits{16, std::chrono::hours(1), std::chrono::seconds(60)});
  ResolverOptions options = Options();
  options.cache = &cache;
  auto resolve = [&](const std::string& address) {
    // A new resolver each time, so only the shared cache, not a resolver's own kept answer, can
    // save a query.
    CResolver resolver(kServer, options);
    std::vector<std::string> hosts;
    resolver.Resolve(address, hosts);
    return hosts;
  };
  for (int recipient = 0; recipient < 3; ++recipient) {
    EXPECT_THAT(resolve("user" + std::to_string(recipient) + "@example.test"), ElementsAre("12.0.0.7"));
    EXPECT_THAT(resolve("user@plain.test"), ElementsAre("192.0.2.7"));
  }
  // example.test MX; plain.test MX (no answers) then A.
  EXPECT_EQ(server.Queries().size(), 3u);

  clock.Advance(std::chrono::seconds(61));  // the negative answer has expired
  EXPECT_THAT(resolve("user@plain.test"), ElementsAre("192.0.2.7"));
  // The plain.test MX question is asked again, while its A answer, 61 s into its 300 s, still
  // comes from the cache.
  EXPECT_EQ(server.Queries().size(), 4u);
  EXPECT_THAT(resolve("user@example.test"), ElementsAre("12.0.0.7"));
  EXPECT_EQ(server.Queries().size(), 4u);

  clock.Advance(std::chrono::seconds(240));  // past the records' 300 s
  EXPECT_THAT(resolve("user@example.test"), ElementsAre("12.0.0.7"));
  // 61 + 240 = 301 s have passed since example.test MX was stored, one past its 300 s TTL, so it
  // is asked again.
  EXPECT_EQ(server.Queries().size(), 5u);
}

TEST_F(ResolverTest, AFailedExchangeIsNotCached) {
  DnsCache cache;
  ResolverOptions options = Options();
  options.cache = &cache;
  {
    CResolver resolver(kServer, options);  // nobody listens: refused
    std::vector<std::string> hosts;
    // Nobody listens on the port, so both lookups fail to connect and nothing may be stored.
    EXPECT_EQ(resolver.Resolve("user@example.test", hosts), 0);
    EXPECT_TRUE(resolver.NameServerFailed());
  }
  EXPECT_EQ(cache.Size(), 0u);
  ScriptedDnsServer server(kServer, kDnsPort,
                           Answers({{{"example.test", kDnsTypeMX}, [](auto& r) { r.Mx(10, "12.0.0.7"); }}}));
  CResolver resolver(kServer, options);
  std::vector<std::string> hosts;
  EXPECT_EQ(resolver.Resolve("user@example.test", hosts), 1);
  // The earlier failure left no entry, so the answer comes from the server that is now running.
  EXPECT_EQ(server.Queries().size(), 1u);
}

TEST(DnsCacheTest, FullCacheDropsExpiredThenSoonestExpiringEntries) {
  ManualClock clock;
  ScopedClock installed(clock);
  // Two entries at most, 100 s as the longest keep, and 5 s for an empty answer.
  DnsCache cache(DnsCache::Limits{2, std::chrono::seconds(100), std::chrono::seconds(5)});
  cache.Store("a.test", kDnsTypeA, {"192.0.2.1"}, std::chrono::seconds(50));
  cache.Store("b.test", kDnsTypeA, {"192.0.2.2"}, std::chrono::seconds(500));  // kept 100 s at most
  // Storing c into a full cache drops a, which expires first (at 50 s, against b's capped 100 s).
  cache.Store("c.test", kDnsTypeA, {"192.0.2.3"}, std::chrono::seconds(80));
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_FALSE(cache.Find("a.test", kDnsTypeA));
  // Lookups ignore case and a trailing dot but keep types apart.
  EXPECT_TRUE(cache.Find("B.TEST.", kDnsTypeA));
  EXPECT_FALSE(cache.Find("b.test", kDnsTypeMX));
  cache.Store("zero.test", kDnsTypeA, {"192.0.2.4"}, std::chrono::seconds(0));
  // A TTL of 0 with records leaves nothing to find.
  EXPECT_FALSE(cache.Find("zero.test", kDnsTypeA));

  clock.Advance(std::chrono::seconds(81));
  // c expired at 80 s.
  EXPECT_FALSE(cache.Find("c.test", kDnsTypeA));
  cache.Store("d.test", kDnsTypeMX, {}, std::chrono::seconds(0));  // negative: 5 s
  // value_or tells a kept empty answer, found as an empty list, apart from no entry at all.
  EXPECT_THAT(cache.Find("d.test", kDnsTypeMX).value_or(std::vector<std::string>{"none"}), IsEmpty());
  clock.Advance(std::chrono::seconds(20));
  // At 101 s, b is past its 100 s cap and d is past its 5 s.
  EXPECT_FALSE(cache.Find("b.test", kDnsTypeA));
  EXPECT_FALSE(cache.Find("d.test", kDnsTypeMX));
}

}  // namespace
}  // namespace ostrane
