// A second process for the diagnostics tests:
//   diag_helper write <text>...          one debug line per argument
//   diag_helper write-every <ms> <text>  "<text> <n>" every <ms> until killed, printing
//                                         "wrote" once the first line is written
//   diag_helper capture                   captures, printing "started" or "refused",
//                                         then "<pid> <text>" per line, until killed
//   diag_helper take-buffer               takes the channel's buffer and dies without
//                                         handing it over (a writer killed mid-line)
//   diag_helper message-box <caption> <text>
//   diag_helper reg-set <key> <value> <number>
//   diag_helper reg-get <key> <value>     prints the number or "missing"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/Paths.h"
#include "platform/diag/DebugChannel.h"
#include "platform/diag/DebugOutput.h"
#include "platform/diag/Registry.h"
#include "platform/diag/ServerMessageBox.h"

namespace {

int Capture() {
  // Lines may arrive as soon as Start has begun the capture thread: they wait
  // until "started" is out, which the tests read first.
  std::mutex output;
  std::unique_lock announcing(output);
  ostrane::DebugCapture capture;
  const auto started = capture.Start([&output](const ostrane::DebugLine& line) {
    std::lock_guard lock(output);
    std::printf("%d %s\n", static_cast<int>(line.pid), line.text.c_str());
    std::fflush(stdout);
  });
  std::printf("%s\n", started ? "started" : "refused");
  std::fflush(stdout);
  announcing.unlock();
  if (!started) return 1;
  for (;;) ::pause();
}

int WriteEvery(std::chrono::milliseconds interval, const std::string& text) {
  for (long n = 0;; ++n) {
    ostrane::OutputDebugString(text + " " + std::to_string(n));
    if (n == 0) {
      std::printf("wrote\n");
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(interval);
  }
}

int TakeBuffer() {
  auto names = ostrane::debug_channel::NamesFor(ostrane::RunDir());
  auto bufferReady = ostrane::debug_channel::NamedSemaphore::Open(names.bufferReady);
  if (!bufferReady || !bufferReady->WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(5))) {
    return 1;
  }
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "write") {
    for (int i = 2; i < argc; ++i) ostrane::OutputDebugString(argv[i]);
    return 0;
  }
  if (mode == "write-every" && argc == 4) {
    return WriteEvery(std::chrono::milliseconds(std::strtoul(argv[2], nullptr, 10)), argv[3]);
  }
  if (mode == "capture") return Capture();
  if (mode == "take-buffer") return TakeBuffer();
  if (mode == "message-box" && argc == 4) {
    ostrane::ServerMessageBox(argv[2], argv[3]);
    return 0;
  }
  if (mode == "reg-set" && argc == 5) {
    return ostrane::RegSetDword(argv[2], argv[3], static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0))) ? 0 : 1;
  }
  if (mode == "reg-get" && argc == 4) {
    auto number = ostrane::RegQueryDword(argv[2], argv[3]);
    if (number) {
      std::printf("%u\n", static_cast<unsigned>(*number));
    } else {
      std::printf("missing\n");
    }
    return 0;
  }
  return 2;
}
