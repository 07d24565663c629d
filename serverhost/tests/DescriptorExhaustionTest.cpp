// The three servers as real processes when they run out of descriptors: a
// storm of connections against a lowered limit. One table over corvane,
// sellivo and dunmere; each case in its own network namespace.
//
// Not run under the sanitizers: their own checks need descriptors (a type
// check made for the first time opens a pipe), and without any they report
// errors that are not there.

#include "serverhost/tests/support/HostileClients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using DescriptorExhaustionTest = ServerProcessTest;

// With 64 descriptors, a storm of connections (half of them reset, half held a
// moment and closed) neither ends the server nor makes it spin; a session made
// before still answers, and new clients are served once the storm is over.
TEST_P(DescriptorExhaustionTest, OutOfDescriptorsRefusesAndRecovers) {
  auto keeper = Greeted();
  ASSERT_TRUE(keeper);
  rlimit limit{64, 64};
  ASSERT_EQ(::prlimit(Pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);

  const auto start = Clock::now();
  const auto end = start + 10s;
  std::chrono::milliseconds cpuAtMeasureStart{-1};
  for (int round = 0; Clock::now() < end; ++round) {
    if (cpuAtMeasureStart.count() < 0 && Clock::now() >= end - 3s) cpuAtMeasureStart = MainThreadCpu(Pid());
    std::vector<int> fds;
    for (int i = 0; i < 200; ++i) {
      int fd = Connect(GetParam().port, true);
      if (fd >= 0) fds.push_back(fd);
    }
    if (round % 2 == 1) std::this_thread::sleep_for(200ms);
    for (int fd : fds) round % 2 == 0 ? Reset(fd) : static_cast<void>(::close(fd));
  }
  const auto cpuLast3s = MainThreadCpu(Pid()) - cpuAtMeasureStart;
  RecordProperty("main_thread_cpu_ms_last_3s", static_cast<int>(cpuLast3s.count()));
  std::printf("main thread CPU over the last 3 s: %lld ms\n", static_cast<long long>(cpuLast3s.count()));

  ASSERT_TRUE(server_->Running()) << server_->Stderr();
  // A listener spinning on a failing accept uses the whole 3 s. The storm
  // brings a couple of thousand connections a second; the main thread only
  // accepts them and hands them on (their threads are made and listed
  // elsewhere; while paused, each session's end takes one queued connection
  // without switching the listener on), which came to 0.08-0.17 s here, also
  // beside the whole test suite. The bound sits halfway to a spin, far from
  // what a loaded or instrumented build takes for the same work.
  EXPECT_LT(cpuLast3s, 1500ms);
  ExpectAnswers(*keeper);
  std::unique_ptr<LineClient> next;
  EXPECT_TRUE(WaitUntil(
      [&] {
        next = std::make_unique<LineClient>("127.0.0.1", GetParam().port);
        // The SMTP greeting waits for the caller's name, looked up anew by each session.
        auto greeting = next->ReadLine(5s);
        return greeting && greeting->rfind(GetParam().greetingStart, 0) == 0;
      },
      20s));
}

INSTANTIATE_TEST_SUITE_P(Servers, DescriptorExhaustionTest, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<ServerCase>& param) { return param.param.program; });

}  // namespace
}  // namespace ostrane::testing
