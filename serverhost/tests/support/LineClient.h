#pragma once

// A blocking TCP client for protocol tests: connects to a loopback port
// (optionally from a chosen local address) and reads and writes CR LF lines
// with time-outs.

#include <chrono>
#include <optional>
#include <string>

namespace ostrane::testing {

class LineClient {
 public:
  // Connects to address:port; check Connected().
  LineClient(const std::string& address, unsigned port, const std::string& localAddress = {});
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(const std::string& text);
  // One line with its CR LF, or nothing at end of stream or after `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // True when the server closed the connection (within `timeout`) after what was read.
  bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // True once the connection has ended (the server closed it or reset it).
  bool Ended() const { return ended_; }
  // True when the connection ended with a reset rather than the server's orderly close.
  bool WasReset() const { return reset_; }

 private:
  int fd_ = -1;
  std::string buffered_;
  bool ended_ = false;
  bool reset_ = false;

  bool Fill(std::chrono::milliseconds timeout);
};

// True when something accepts connections on address:port.
bool IsListening(unsigned port, const std::string& address = "127.0.0.1");

}  // namespace ostrane::testing
