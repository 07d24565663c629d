#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "smtp/resolver/ResolverOptions.h"

namespace ostrane {

struct DnsExchange {
  enum class Outcome {
    kNotConnected,   // no connection to the name server; `connectError` tells why
    kReceiveError,   // sending or receiving failed, or the time-out ran out
    kReplied,        // `reply` holds the whole reply message
  };
  Outcome outcome = Outcome::kNotConnected;
  int connectError = 0;   // Winsock-style error number
  std::vector<std::uint8_t> reply;   // without the length prefix
};

// One blocking DNS exchange over TCP with the name server: a socket of its
// own is opened, the query sent, the length-prefixed reply read until all of
// it has come, and the socket closed again. The waits end early when the
// options' cancel descriptor becomes readable.
class NameServerConnection {
 public:
  // `nameServer` is a dotted IPv4 address (first and last characters digits)
  // or a host name looked up through the system.
  NameServerConnection(std::string nameServer, const ResolverOptions& options,
                       ResolverTraceSink trace);

  // `query` is the message as sent, its length prefix included.
  DnsExchange Exchange(std::span<const std::uint8_t> query);

 private:
  bool ServerAddress(std::uint32_t& address, int& error);
  int Connect(int& error);

  std::string nameServer_;
  std::uint16_t port_;
  std::chrono::milliseconds connectTimeout_;
  std::chrono::milliseconds receiveTimeout_;
  int cancelFd_;
  ResolverTraceSink trace_;
};

// The port of the service "domain" from the system, 53 when it has none.
std::uint16_t DomainServicePort();

}  // namespace ostrane
