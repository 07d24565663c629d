#include "platform/diag/DebugOutput.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/diag/DebugChannel.h"
#include "platform/diag/DebugOutputQueue.h"
#include "platform/diag/DebugWriter.h"
#include "platform/diag/tests/ChildProcess.h"
#include "platform/diag/tests/DiagTestSupport.h"
#include "testing/TestEnvironment.h"

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Helper;
using testing::LineCollector;
using testing::TimeOf;

class DebugOutputTest : public ::testing::Test {
 protected:
  // Capturers killed by a test leave their objects behind.
  void TearDown() override { debug_channel::UnlinkObjects(debug_channel::NamesFor(RunDir())); }
  testing::IsolatedRunEnvironment env_;
};

TEST_F(DebugOutputTest, LinesOfAnotherProcessArriveWithItsPidInOrder) {
  LineCollector lines;
  DebugCapture capture;
  ASSERT_TRUE(capture.Start(lines.Sink()));

  const std::string longText(5000, 'x');
  ChildProcess writer(Helper(), {"write", "Corvane(  1): first\n", "second", longText});
  EXPECT_EQ(writer.Wait(), 0);

  auto got = lines.WaitFor(3);
  ASSERT_EQ(got.size(), 3u);
  for (const auto& line : got) EXPECT_EQ(line.pid, writer.Pid());
  EXPECT_EQ(got[0].text, "Corvane(  1): first\n");
  EXPECT_EQ(got[1].text, "second");
  EXPECT_EQ(got[2].text, std::string(kDebugTextMax, 'x'));   // cut to fit the buffer
}

TEST_F(DebugOutputTest, OnlyTheFirstCapturerOwnsTheChannel) {
  LineCollector lines;
  DebugCapture first;
  ASSERT_TRUE(first.Start(lines.Sink()));

  DebugCapture sameProcess;
  const auto refused = sameProcess.Start([](const DebugLine&) {});
  EXPECT_EQ(refused.result, DebugCaptureStart::Result::OwnedByAnother);
  EXPECT_EQ(refused.error, 0);
  ChildProcess otherProcess(Helper(), {"capture"});
  EXPECT_EQ(otherProcess.ReadLine(), "refused");

  OutputDebugString("to the owner");
  auto got = lines.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pid, ::getpid());
  EXPECT_EQ(got[0].text, "to the owner");

  // Once the owner stops, another capturer takes over.
  first.Stop();
  ChildProcess next(Helper(), {"capture"});
  ASSERT_EQ(next.ReadLine(), "started");
  OutputDebugString("to the next");
  EXPECT_EQ(next.ReadLine(), std::to_string(::getpid()) + " to the next");
}

TEST_F(DebugOutputTest, CapturerKilledWithSigkillDoesNotBlockTheNext) {
  {
    ChildProcess killed(Helper(), {"capture"});
    ASSERT_EQ(killed.ReadLine(), "started");
    OutputDebugString("seen by the first");
    ASSERT_EQ(killed.ReadLine(), std::to_string(::getpid()) + " seen by the first");
    killed.Signal(SIGKILL);
    killed.Wait();
  }
  // Its objects are left behind with their counts; writers must not wait on them.
  const auto waitsBefore = DebugWriter::WaitsOfThisThread();
  OutputDebugString("nobody listens");
  EXPECT_EQ(DebugWriter::WaitsOfThisThread(), waitsBefore);

  LineCollector lines;
  DebugCapture next;
  ASSERT_TRUE(next.Start(lines.Sink()));
  ChildProcess writer(Helper(), {"write", "after the crash"});
  writer.Wait();
  auto got = lines.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "after the crash");
  EXPECT_EQ(got[0].pid, writer.Pid());
}

// A channel that cannot be set up is told apart from one owned by another
// capturer, with the reason, and leaves nothing running.
TEST_F(DebugOutputTest, StartThatCannotSetUpSaysWhy) {
  const auto notADirectory = env_.root() / "plain-file";
  { std::ofstream(notADirectory) << "x"; }
  testing::ScopedEnv runDir("OSTRANE_RUN_DIR", (notADirectory / "run").string());

  DebugCapture capture;
  const auto failed = capture.Start([](const DebugLine&) {});
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.result, DebugCaptureStart::Result::SetupFailed);
  EXPECT_EQ(failed.failedStep, DebugCaptureStart::Step::SyncObject);
  EXPECT_EQ(failed.error, ENOTDIR);
  EXPECT_FALSE(capture.Running());
}

// A writer keeps what it found about the channel from one line to the next; a
// long-running one must still reach a capturer that comes, or replaces another,
// while it runs.
TEST_F(DebugOutputTest, LongRunningWriterReachesACapturerStartedAfterItsFirstLines) {
  ChildProcess writer(Helper(), {"write-every", "5", "tick"});
  ASSERT_EQ(writer.ReadLine(), "wrote");   // while no capturer ran

  LineCollector lines;
  DebugCapture capture;
  ASSERT_TRUE(capture.Start(lines.Sink()));
  auto got = lines.WaitFor(2);
  ASSERT_GE(got.size(), 2u);
  for (const auto& line : got) {
    EXPECT_EQ(line.pid, writer.Pid());
    EXPECT_EQ(line.text.rfind("tick ", 0), 0u) << line.text;
  }
}

TEST_F(DebugOutputTest, LongRunningWriterReachesTheCapturerReplacingAKilledOne) {
  ChildProcess writer(Helper(), {"write-every", "5", "tick"});
  const std::string fromWriter = std::to_string(writer.Pid()) + " tick ";
  {
    ChildProcess killed(Helper(), {"capture"});
    ASSERT_EQ(killed.ReadLine(), "started");
    auto line = killed.ReadLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind(fromWriter, 0), 0u) << *line;
    // The writer sleeps through the change of capturer, so its next line finds
    // the channel owned again, by a capturer with objects of its own.
    writer.Stop();
    killed.Signal(SIGKILL);
    killed.Wait();
  }
  ChildProcess next(Helper(), {"capture"});
  ASSERT_EQ(next.ReadLine(), "started");
  writer.Signal(SIGCONT);
  auto line = next.ReadLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->rfind(fromWriter, 0), 0u) << *line;
}

TEST_F(DebugOutputTest, WriterWithoutCapturerReturnsAtOnce) {
  const auto waitsBefore = DebugWriter::WaitsOfThisThread();
  for (int i = 0; i < 100; ++i) OutputDebugString("dropped");
  EXPECT_EQ(DebugWriter::WaitsOfThisThread(), waitsBefore);  // a hundred lines, none waiting for the channel
}

// Writers that build their lines only while someone captures (the servers'
// trace lines) ask this before each line: it must follow capturers coming and
// going, in this process and in others, killed ones included.
TEST_F(DebugOutputTest, CapturedFollowsTheCapturersOfTheRunDirectory) {
  EXPECT_FALSE(DebugOutputCaptured());
  {
    ChildProcess other(Helper(), {"capture"});
    ASSERT_EQ(other.ReadLine(), "started");
    EXPECT_TRUE(DebugOutputCaptured());
    other.Signal(SIGKILL);
    other.Wait();
  }
  EXPECT_FALSE(DebugOutputCaptured());

  LineCollector lines;
  DebugCapture own;
  ASSERT_TRUE(own.Start(lines.Sink()));
  EXPECT_TRUE(DebugOutputCaptured());
  own.Stop();
  EXPECT_FALSE(DebugOutputCaptured());
}

TEST_F(DebugOutputTest, WritersOfManyThreadsTakeTurnsWithoutMixingLines) {
  LineCollector lines;
  DebugCapture capture;
  ASSERT_TRUE(capture.Start(lines.Sink()));
  constexpr int kThreads = 4, kLines = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        OutputDebugString(std::string(100 + t * 7 + i, static_cast<char>('a' + t)), 5s);
      }
    });
  }
  for (auto& w : writers) w.join();
  auto got = lines.WaitFor(kThreads * kLines);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kThreads * kLines));
  std::vector<int> perThread(kThreads);
  for (const auto& line : got) {
    ASSERT_FALSE(line.text.empty());
    int t = line.text[0] - 'a';
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(line.text, std::string(100 + t * 7 + perThread[t]++, static_cast<char>('a' + t)));
  }
}

// Any local user can start a capturer and stop it (SIGSTOP). Writers (the
// servers' session threads) never wait for it: the line that finds the buffer
// still taken is dropped, and every line after it, until the capturer has
// taken the line in its buffer; then one line tells how many were dropped.
TEST_F(DebugOutputTest, StoppedCapturerMakesNoWriterWaitAndHearsHowManyLinesWereDropped) {
  ChildProcess capturer(Helper(), {"capture"});
  ASSERT_EQ(capturer.ReadLine(), "started");
  capturer.Stop();
  const auto before = DebugOutputQueue::Instance().Totals();
  const auto waitsBefore = DebugWriter::WaitsOfThisThread();

  constexpr std::uint64_t kLines = 5000;
  OutputDebugString("into the buffer");
  for (std::uint64_t i = 1; i < kLines; ++i) OutputDebugString("line " + std::to_string(i));
  EXPECT_EQ(DebugWriter::WaitsOfThisThread(), waitsBefore);  // none waited for the channel

  // The first line found the buffer free; every other one is dropped.
  DebugOutputQueue::Counts now;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  do {
    std::this_thread::sleep_for(5ms);
    now = DebugOutputQueue::Instance().Totals();
  } while (now.written - before.written + now.dropped - before.dropped < kLines &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(now.written - before.written, 1u);
  EXPECT_EQ(now.dropped - before.dropped, kLines - 1);

  capturer.Signal(SIGCONT);
  const std::string fromUs = std::to_string(::getpid()) + " ";
  EXPECT_EQ(capturer.ReadLine(), fromUs + "into the buffer");
  EXPECT_EQ(capturer.ReadLine(), fromUs + "Debug output: " + std::to_string(kLines - 1) +
                                     " lines dropped while the capturer was not reading");
  OutputDebugString("after it reads again");
  EXPECT_EQ(capturer.ReadLine(), fromUs + "after it reads again");
}

// The lines of a child made by fork() reach the capturer through a thread of
// the child's own, under the child's pid.
TEST_F(DebugOutputTest, AForkedChildWritesThroughAThreadOfItsOwn) {
  LineCollector lines;
  DebugCapture capture;
  ASSERT_TRUE(capture.Start(lines.Sink()));
  OutputDebugString("parent");
  ASSERT_EQ(lines.WaitFor(1).size(), 1u);

  const pid_t child = ::fork();
  if (child == 0) {
    OutputDebugString("child");
    std::_Exit(DebugOutputQueue::Instance().Flush(5s) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto got = lines.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].text, "child");
  EXPECT_EQ(got[1].pid, child);
}

TEST_F(DebugOutputTest, StopEndsTheCaptureThreadPromptly) {
  DebugCapture capture;
  ASSERT_TRUE(capture.Start([](const DebugLine&) {}));
  std::this_thread::sleep_for(20ms);
  EXPECT_LT(TimeOf([&] { capture.Stop(); }), 5s);  // not a hang
  EXPECT_FALSE(capture.Running());
  const auto waitsBefore = DebugWriter::WaitsOfThisThread();
  OutputDebugString("after stop");
  EXPECT_EQ(DebugWriter::WaitsOfThisThread(), waitsBefore);
}

}  // namespace
}  // namespace ostrane
