#pragma once

// Takes the messages posted to a window endpoint off its socket on a thread of
// its own, as fast as they come, into the window's own queue, which the
// window's thread drains when WakeFd() turns readable.
//
// The socket's kernel queue holds only net.unix.max_dgram_qlen datagrams (10 by
// default): a window whose thread is busy for a moment would otherwise make
// the posters of a burst give up. The window's queue is bounded as a message
// queue is (kQueueLimit); when it is full the thread stops taking messages, so
// the socket fills and posters fail as they do for a window that has stopped.

#include "platform/ipc/WindowEndpoint.h"
#include "platform/loop/Message.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace ostrane {

class EndpointReceiver {
 public:
  static constexpr std::size_t kQueueLimit = 10000;

  // Starts taking `endpoint`'s messages; the endpoint outlives the receiver.
  explicit EndpointReceiver(WindowEndpoint& endpoint, std::size_t queueLimit = kQueueLimit);
  ~EndpointReceiver();  // stops the thread
  EndpointReceiver(const EndpointReceiver&) = delete;
  EndpointReceiver& operator=(const EndpointReceiver&) = delete;

  // Readable while messages may wait; Take() until it answers false, after
  // ClearWake(), so that a message queued meanwhile wakes the reader again.
  int WakeFd() const { return wakeFd_; }
  void ClearWake();
  // The oldest queued message (m.target is nullptr); false when none waits.
  bool Take(Msg& m);

 private:
  void Run();

  WindowEndpoint& endpoint_;
  const std::size_t queueLimit_;
  int wakeFd_ = -1;  // the window's thread is woken through it
  int stopFd_ = -1;  // the receiving thread is stopped through it
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<Msg> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ostrane
