#pragma once

// A FIFO for tests of code that must never wait on one. A reader that opens it
// the blocking way would wait for a writer forever; this FIFO's watcher thread
// lets such a reader go by opening the write end whenever a reader is there,
// writing `released` and closing, so a faulty program goes on (and reads
// those bytes) instead of hanging the test. Code that refuses the FIFO never
// meets the watcher.

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace ostrane::testing {

class Fifo {
 public:
  // Creates the FIFO at `path` (throws std::system_error when it cannot).
  Fifo(std::filesystem::path path, std::string released);
  ~Fifo();  // stops the watcher and removes the FIFO
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // How often a waiting reader was let go.
  int Releases() const { return releases_.load(); }

 private:
  void Watch();

  std::filesystem::path path_;
  std::string released_;
  std::atomic<bool> stop_{false};
  std::atomic<int> releases_{0};
  std::thread watcher_;
};

}  // namespace ostrane::testing
