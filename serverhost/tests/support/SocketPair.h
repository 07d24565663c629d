#pragma once

// A connected pair of local stream sockets for tests of a session's socket
// plumbing: `local` is a CAsyncSocket on the test's thread (no loop, so no
// notifications), `peer` a plain descriptor the test reads and writes.

#include "platform/loop/AsyncSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane {

class SocketPairTest : public ::testing::Test {
 protected:
  SocketPairTest() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds), 0);
    peer_ = fds[0];
    EXPECT_TRUE(local_.Attach(fds[1]));
  }
  ~SocketPairTest() override { ClosePeer(); }

  void ClosePeer() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
  }
  void PeerWrite(std::string_view bytes) {
    ASSERT_EQ(::write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the peer can read right now.
  std::string PeerReadAvailable() {
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = ::read(peer_, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }

  CAsyncSocket local_;
  int peer_ = -1;
};

}  // namespace ostrane
