#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ostrane {

class DnsCache;

// Receives each finished trace line ("Resolver: ...").
using ResolverTraceSink = std::function<void(const std::string& line)>;

struct ResolverOptions {
  // Name server port; unset: the system's port of the service "domain", 53 without one.
  std::optional<std::uint16_t> port;
  // Longest wait for the TCP connection to the name server.
  std::chrono::milliseconds connectTimeout{10000};
  // Longest wait for the whole reply (its length and its bytes) once the query is sent.
  std::chrono::milliseconds receiveTimeout{10000};
  // Where trace lines go; unset: the debug-output channel.
  ResolverTraceSink trace;
  // Answers shared between resolvers for their TTL; unset: every query is asked.
  DnsCache* cache = nullptr;
  // A descriptor that becomes readable when the lookup is to stop (a lookup on
  // a thread of its own that its owner no longer waits for): every wait for
  // the name server then ends at once, as a failed exchange. -1: none.
  int cancelFd = -1;
  // Read for a host's address before the name server is asked; empty: none.
  std::filesystem::path hostsFile{"/etc/hosts"};
};

}  // namespace ostrane
