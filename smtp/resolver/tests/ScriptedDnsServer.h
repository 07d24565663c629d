#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "smtp/resolver/tests/DnsReplyBuilder.h"

namespace ostrane::testing {

// What the server does with one query.
struct ScriptedReply {
  Bytes bytes;                         // written as they are (length prefix included)
  std::size_t pieceSize = 0;           // 0: all at once; else in pieces of this size
  std::chrono::milliseconds pause{0};  // before each piece
  bool silent = false;                 // send nothing; keep the connection until the client leaves
};

// Answers one query (the message as received, without its length prefix).
using DnsScript = std::function<ScriptedReply(const Bytes& query)>;

// A DNS-over-TCP name server on its own thread that answers each connection's
// query as the test's script says, and records what it received.
class ScriptedDnsServer {
 public:
  ScriptedDnsServer(const std::string& address, std::uint16_t port, DnsScript script);
  ~ScriptedDnsServer();
  ScriptedDnsServer(const ScriptedDnsServer&) = delete;
  ScriptedDnsServer& operator=(const ScriptedDnsServer&) = delete;

  // Every query received, as received: the length prefix included.
  std::vector<Bytes> Queries() const;
  // How many of them asked about `name` (compared as written).
  int QueriesFor(std::string_view name) const;

 private:
  void Serve();
  void Answer(int connection);
  bool PauseUnlessStopping(std::chrono::milliseconds pause) const;

  DnsScript script_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<Bytes> queries_;
  std::thread thread_;
};

// A reply written at once with its length prefix.
ScriptedReply Reply(const DnsReplyBuilder& builder);
// No reply at all.
ScriptedReply Silent();
// Adds to `reply` the IPv4 addresses /etc/hosts gives the name asked for when
// `query` asks for addresses (type A): a name server that knows the hosts the
// test's hosts file names.
void AnswerFromHostsFile(const Bytes& query, DnsReplyBuilder& reply);

}  // namespace ostrane::testing
