/*
 * Makes the FIFO, then starts a watcher thread that checks for a reader about every 20 ms, hands
 * any reader it finds the `released` bytes and closes again. The destructor stops and joins the
 * thread before it unlinks the path.
 */
#include "testing/Fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace ostrane::testing {

Fifo::Fifo(std::filesystem::path path, std::string released) : path_(std::move(path)), released_(std::move(released)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo");
  // The thread starts only after mkfifo has succeeded; when mkfifo throws, no thread exists and no
  // destructor runs.
  watcher_ = std::thread([this] { Watch(); });
}

Fifo::~Fifo() {
  // The watcher reads stop_ only between polls, so join may wait out one 20 ms sleep.
  stop_ = true;
  watcher_.join();
  ::unlink(path_.c_str());
}

void Fifo::Watch() {
  while (!stop_) {
    // Opening the write end without blocking succeeds only while a reader has
    // the FIFO open.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      (void)!::write(fd, released_.data(), released_.size());
      ::close(fd);
      ++releases_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace ostrane::testing
