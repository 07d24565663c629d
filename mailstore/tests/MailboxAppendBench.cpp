// Measures appends per second of 4 KiB messages, each flushed to disk, with
// 1 and with 8 threads spread over 8 mailboxes.
//   mailstore_bench <directory> [seconds per run]

#include "mailstore/MailboxAppend.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace ostrane;

namespace {

// Starts `threads` workers that append until `stop` is set, and returns successful appends per
// second. On its i-th pass worker t appends to user((t + i) % 8), so one thread cycles through all
// eight mailboxes and eight threads start on eight different ones.
double Run(const std::string& dir, int threads, double seconds) {
  // The 20-byte first line, 4074 fill bytes and the closing CRLF make exactly 4096 bytes.
  const std::string message = "From ???@??? bench\r\n" + std::string(4096 - 22, 'x') + "\r\n";
  std::atomic<bool> stop{false};
  std::atomic<long> appends{0};
  std::atomic<long> failures{0};
  std::vector<std::thread> workers;
  auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        MailboxFile box = *MailboxFile::For(dir, "user" + std::to_string((t + i) % 8));
        // A 60-second lock wait makes contention show up as lower throughput rather than as
        // failures.
        if (AppendMessage(box, MessageSource::Bytes(message), LockWait::UpTo(std::chrono::seconds(60))).status.ok()) {
          ++appends;
        } else {
          ++failures;
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& w : workers) w.join();
  // Time runs from before the threads start to after they join, so appends that finish after
  // `stop` is set are counted against it.
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failures != 0) std::fprintf(stderr, "%ld appends failed\n", failures.load());
  return static_cast<double>(appends) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <directory> [seconds]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  std::filesystem::create_directories(dir);
  for (int threads : {1, 8}) {
    std::printf("%d thread(s), 8 mailboxes, 4 KiB messages: %.0f appends/s\n", threads, Run(dir, threads, seconds));
  }
  return 0;
}
