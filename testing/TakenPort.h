#pragma once

// A TCP port of the any-address held listening by the test, so that a server
// started meanwhile cannot take it (its start fails the way a port used by
// another program makes it fail).

#include <cstdint>

namespace ostrane::testing {

class TakenPort {
 public:
  explicit TakenPort(std::uint16_t port);  // throws when the port cannot be taken
  ~TakenPort();
  TakenPort(const TakenPort&) = delete;
  TakenPort& operator=(const TakenPort&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace ostrane::testing
