#include "platform/ipc/EndpointReceiver.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ostrane {
namespace {

int NewEventFd() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  return fd;
}

void Signal(int fd) {
  const std::uint64_t one = 1;
  while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace

EndpointReceiver::EndpointReceiver(WindowEndpoint& endpoint, std::size_t queueLimit)
    : endpoint_(endpoint), queueLimit_(queueLimit), wakeFd_(NewEventFd()) {
  try {
    stopFd_ = NewEventFd();
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    if (stopFd_ >= 0) ::close(stopFd_);
    ::close(wakeFd_);
    throw;
  }
}

EndpointReceiver::~EndpointReceiver() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  Signal(stopFd_);
  thread_.join();
  ::close(stopFd_);
  ::close(wakeFd_);
}

// The window's thread is woken when a message enters an empty queue: it drains
// until the queue is empty after clearing the wake, so it never misses one.
void EndpointReceiver::Run() {
  pollfd watched[2] = {{endpoint_.Fd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
    Msg m;
    for (;;) {
      {
        // A full queue is not read further: the socket then fills and the
        // posters learn that this window does not keep up.
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return stopping_ || queue_.size() < queueLimit_; });
        if (stopping_) return;
      }
      if (!endpoint_.Receive(m)) break;
      bool wasEmpty = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        wasEmpty = queue_.empty();
        queue_.push_back(m);
      }
      if (wasEmpty) Signal(wakeFd_);
    }
  }
}

void EndpointReceiver::ClearWake() {
  std::uint64_t count = 0;
  while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

bool EndpointReceiver::Take(Msg& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return false;
  m = queue_.front();
  queue_.pop_front();
  if (queue_.size() + 1 == queueLimit_) room_.notify_one();
  return true;
}

}  // namespace ostrane
