// A UI thread in a process out of descriptors. Not run under the sanitizers:
// their own checks need descriptors (a type check made for the first time
// opens a pipe), and without any they report errors that are not there.

#include "platform/loop/UiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ostrane {
namespace {

using namespace std::chrono_literals;

// Counts its start; tells when it has been deleted.
class CountingThread : public UiThread {
 public:
  CountingThread(std::atomic<int>& ran, std::promise<void>& deleted) : ran_(ran), deleted_(deleted) {}
  ~CountingThread() override { deleted_.set_value(); }
  bool InitInstance() override {
    ++ran_;
    return false;  // ends at once
  }

 private:
  std::atomic<int>& ran_;
  std::promise<void>& deleted_;
};

// CreateThread says so when the thread's loop cannot be made, nothing of the
// thread runs, the object stays the caller's; threads start again once
// descriptors are free.
TEST(UiThreadDescriptorTest, ThreadWithoutDescriptorsForItsLoopIsNotStarted) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);

  std::atomic<int> ran{0};
  std::promise<void> refusedDeleted;
  auto* refused = new CountingThread(ran, refusedDeleted);
  EXPECT_FALSE(refused->CreateThread());

  for (int fd : fillers) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(refusedDeleted.get_future().wait_for(0ms), std::future_status::timeout);
  delete refused;  // still the caller's

  std::promise<void> laterDeleted;
  ASSERT_TRUE((new CountingThread(ran, laterDeleted))->CreateThread());
  ASSERT_EQ(laterDeleted.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace ostrane
