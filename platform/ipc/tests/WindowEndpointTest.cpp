#include "platform/ipc/WindowEndpoint.h"

#include "platform/ipc/EndpointReceiver.h"
#include "platform/ipc/tests/IpcTestSupport.h"
#include "platform/loop/EventLoop.h"
#include "testing/OtherUser.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <map>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ipc::testsupport::ChildProcess;
using ipc::testsupport::ReadFile;
using ipc::testsupport::WaitUntil;

class WindowEndpointTest : public ::testing::Test {
 protected:
  std::optional<WindowRef> AwaitWindow(const std::string& title) {
    std::optional<WindowRef> found;
    WaitUntil([&] { return (found = FindWindow(title)).has_value(); });
    return found;
  }
  std::filesystem::path WindowsDir() const { return env_.RunDir() / "windows"; }

  ostrane::testing::IsolatedRunEnvironment env_;
};

TEST_F(WindowEndpointTest, PostReachesAnotherProgramWithItsThreeNumbers) {
  const auto log = env_.root() / "received.txt";
  ChildProcess child({"window", "Vyn Server", log.string()});
  auto window = AwaitWindow("Vyn Server");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->ownerPid, child.pid());
  EXPECT_EQ(GetWindowThreadProcessId(*window), child.pid());

  EXPECT_TRUE(PostMessage(*window, WM_USER + 14, 7, 0x0100007F));
  EXPECT_TRUE(PostMessage(*window, WM_USER + 16, ~WPARAM{0}, -1));
  EXPECT_TRUE(PostMessage(*window, WM_CLOSE, 0, 0));
  ASSERT_TRUE(child.WaitExit(10s));
  EXPECT_EQ(ReadFile(log),
            "1038 7 16777343\n"
            "1040 18446744073709551615 -1\n"
            "16 0 0\n");
}

TEST_F(WindowEndpointTest, TitlesMatchExactlyOrIgnoringCase) {
  ChildProcess child({"idle-window", "Vyn Server"});
  ASSERT_TRUE(AwaitWindow("Vyn Server"));
  struct Case {
    const char* title;
    bool exact;
    bool noCase;
  };
  for (const Case& c : std::vector<Case>{{"Vyn Server", true, true},
                                         {"vyn server", false, true},
                                         {"VYN SERVER", false, true},
                                         {"Vyn_Server", false, false},  // same file-safe name
                                         {"Vyn Serve", false, false},
                                         {"Vyn Server ", false, false}}) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(FindWindow(c.title).has_value(), c.exact);
    auto found = FindWindowNoCase(c.title);
    ASSERT_EQ(found.has_value(), c.noCase);
    if (found) {
      EXPECT_EQ(found->title, "Vyn Server");
      EXPECT_EQ(found->ownerPid, child.pid());
    }
  }
}

TEST_F(WindowEndpointTest, WindowOfADeadProgramIsAbsentAndRemoved) {
  ChildProcess child({"idle-window", "Corvane Server"});
  auto window = AwaitWindow("Corvane Server");
  ASSERT_TRUE(window);
  child.Kill();

  EXPECT_FALSE(FindWindow("Corvane Server"));
  EXPECT_FALSE(FindWindowNoCase("corvane server"));
  EXPECT_TRUE(std::filesystem::is_empty(WindowsDir()));
  EXPECT_FALSE(PostMessage(*window, WM_CLOSE, 0, 0));
  EXPECT_EQ(GetWindowThreadProcessId(*window), 0);
}

TEST_F(WindowEndpointTest, MissingWindowIsNotFoundAndPostingFailsQuietly) {
  EXPECT_FALSE(FindWindow("Vyn Server"));
  EXPECT_FALSE(FindWindowNoCase("Vyn Server"));
  EXPECT_FALSE(PostMessage(WindowRef{}, WM_CLOSE, 0, 0));
  EXPECT_FALSE(PostMessage(WindowRef{WindowsDir() / "nothing.sock", 1, "x"}, WM_CLOSE, 0, 0));
  EXPECT_EQ(GetWindowThreadProcessId(WindowRef{}), 0);
}

TEST_F(WindowEndpointTest, EndpointThatWouldNotFitASocketAddressThrows) {
  // 107 bytes is the most a socket path holds; a shortened path would name another socket.
  const std::string longTitle(120, 'T');
  EXPECT_THROW(WindowEndpoint{longTitle}, std::runtime_error);

  const auto deepRun = env_.root() / std::string(100, 'r');
  ostrane::testing::ScopedEnv runDir("OSTRANE_RUN_DIR", deepRun.string());
  EXPECT_THROW(WindowEndpoint{"Vyn Server"}, std::runtime_error);
  EXPECT_FALSE(FindWindow("Vyn Server"));
  EXPECT_TRUE(std::filesystem::is_empty(deepRun / "windows"));
}

TEST_F(WindowEndpointTest, PostingToAProgramThatDoesNotReadWaitsOnlyItsBound) {
  ChildProcess child({"idle-window", "Vyn Server"});
  auto window = AwaitWindow("Vyn Server");
  ASSERT_TRUE(window);
  int accepted = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) accepted += PostMessage(*window, WM_USER, i, i) ? 1 : 0;
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(accepted, 1);
  EXPECT_LT(accepted, 200);  // the queue filled and later posts failed after their wait
  EXPECT_LT(took, 200 * kPostRoomWait + 30s);  // each post gave up after its bound, none hung
}

// Every message of a burst from many posters reaches a window whose thread is
// busy meanwhile, each poster's in its order; a window that stops taking
// messages fills its bounded queue and further posts fail after their wait.
TEST_F(WindowEndpointTest, ReceiverKeepsABurstForABusyWindowWithinItsBound) {
  WindowEndpoint endpoint("Vyn Server");
  {
    EndpointReceiver receiver(endpoint);
    constexpr int kPosters = 8;
    constexpr int kEach = 500;
    std::vector<std::thread> posters;
    std::atomic<bool> found{true};
    for (int poster = 0; poster < kPosters; ++poster) {
      posters.emplace_back([&, poster] {
        auto window = FindWindow("Vyn Server");
        if (!window) {
          found = false;
          return;
        }
        // A post that found the queue full after its wait is posted again
        // (the receiving thread may get no processor for a while on a busy
        // machine), for a minute at most.
        for (int i = 0; i < kEach; ++i) {
          const auto end = std::chrono::steady_clock::now() + 60s;
          while (!PostMessage(*window, WM_USER + 14, poster, i) && std::chrono::steady_clock::now() < end) {
          }
        }
      });
    }
    for (auto& poster : posters) poster.join();  // the window's thread has taken nothing yet
    ASSERT_TRUE(found);
    pollfd wake{receiver.WakeFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&wake, 1, 1000), 1);
    receiver.ClearWake();
    std::map<WPARAM, LPARAM> next;
    int taken = 0;
    Msg m;
    while (receiver.Take(m)) {
      EXPECT_EQ(m.lParam, next[m.wParam]++) << "poster " << m.wParam;
      ++taken;
    }
    EXPECT_EQ(taken, kPosters * kEach);
  }
  {
    EndpointReceiver receiver(endpoint, 20);
    auto window = FindWindow("Vyn Server");
    ASSERT_TRUE(window);
    int accepted = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) accepted += PostMessage(*window, WM_USER, 0, i) ? 1 : 0;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100 * kPostRoomWait + 30s);  // none hung
    EXPECT_GE(accepted, 20);
    EXPECT_LT(accepted, 100);
    Msg m;
    int taken = 0;
    while (receiver.Take(m)) EXPECT_EQ(m.lParam, taken++);
    EXPECT_GE(taken, 20);
  }
}

TEST_F(WindowEndpointTest, SameTitleTwiceFindsTheNewestRegistration) {
  WindowEndpoint older("Vyn Server");
  auto newer = std::make_unique<WindowEndpoint>("Vyn Server");
  ASSERT_TRUE(FindWindow("Vyn Server"));
  EXPECT_EQ(FindWindow("Vyn Server")->endpoint, newer->Path());
  newer.reset();
  ASSERT_TRUE(FindWindow("Vyn Server"));
  EXPECT_EQ(FindWindow("Vyn Server")->endpoint, older.Path());
  EXPECT_EQ(FindWindow("Vyn Server")->ownerPid, getpid());
}

// What a program tells its own user's console (sessions, domains) goes to a
// window this user registered: nobody's window of the same title, older or
// newer, is never the one found.
TEST_F(WindowEndpointTest, AnotherUsersWindowOfTheTitleIsNeverTakenForThisUsers) {
  ostrane::testing::ShareRunDirectory(env_);
  ostrane::testing::OtherUserProcess older({ipc::testsupport::HelperProgram().string(), "idle-window", "Vyn Server"});
  ASSERT_TRUE(WaitUntil([&] { return FindWindow("Vyn Server") && FindWindow("Vyn Server")->ownerPid == older.Pid(); }));
  EXPECT_FALSE(FindOwnWindow("Vyn Server"));

  WindowEndpoint ours("Vyn Server");
  ostrane::testing::OtherUserProcess newer({ipc::testsupport::HelperProgram().string(), "idle-window", "Vyn Server"});
  ASSERT_TRUE(WaitUntil([&] { return FindWindow("Vyn Server") && FindWindow("Vyn Server")->ownerPid == newer.Pid(); }));
  const auto found = FindOwnWindow("Vyn Server");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->endpoint, ours.Path());
}

// The windows directory is open to every user. Nobody plants links, under the
// names the next registrations of this process would be written through, to a
// file of root's: registering writes nothing through them, and the record found
// beside the socket is root's own file naming the title.
TEST_F(WindowEndpointTest, LinksAnotherUserPlantsAreNotWrittenThrough) {
  ostrane::testing::ShareRunDirectory(env_);
  const auto precious = env_.root() / "precious";
  { std::ofstream(precious) << "keep"; }
  std::string stem = WindowEndpoint("Corvane").Path().filename().string();  // "...@<pid>@<n>.sock"
  stem.resize(stem.size() - std::string(".sock").size());
  const std::size_t at = stem.rfind('@') + 1;
  const long next = std::stol(stem.substr(at)) + 1;
  std::string plant = "for n in $(seq " + std::to_string(next) + " " + std::to_string(next + 15) + "); do ";
  for (const char* suffix : {".title.new", ".title"}) {
    plant += "ln -s '" + precious.string() + "' '" + (WindowsDir() / stem.substr(0, at)).string() + "'$n'" + suffix +
             "'; ";
  }
  plant += "done";
  ostrane::testing::OtherUserProcess planter({"/bin/sh", "-c", plant});
  ASSERT_EQ(planter.Wait(), 0);

  WindowEndpoint endpoint("Corvane");
  EXPECT_EQ(ReadFile(precious), "keep");
  auto record = endpoint.Path();
  record.replace_extension(".title");
  struct stat found {};
  ASSERT_EQ(::lstat(record.c_str(), &found), 0);
  EXPECT_TRUE(S_ISREG(found.st_mode));
  EXPECT_EQ(found.st_uid, ::geteuid());
  EXPECT_EQ(FindWindow("Corvane")->endpoint, endpoint.Path());
}

// Nobody puts a FIFO where a window's record would be: looking windows up
// neither waits for a writer to open it nor takes it for a window.
TEST_F(WindowEndpointTest, AFifoUnderARecordsNameDoesNotHoldUpALookUp) {
  ostrane::testing::ShareRunDirectory(env_);
  const std::string stem = (WindowsDir() / "Trap@0000000000000000@1@1").string();
  ostrane::testing::OtherUserProcess planter(
      {"/bin/sh", "-c", "mkfifo '" + stem + ".title' && : > '" + stem + ".sock'"});
  ASSERT_EQ(planter.Wait(), 0);

  auto lookUp = std::async(std::launch::async, [] { return FindWindowNoCase("Trap"); });
  const bool answered = lookUp.wait_for(20s) == std::future_status::ready;
  // A look-up still waiting in the FIFO's open is let go before the test ends.
  const int writer = ::open((stem + ".title").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(lookUp.get());
}

class Recorder : public MessageTarget {
 public:
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override {
    got.push_back({nullptr, message, wParam, lParam});
    return 0;
  }
  std::vector<Msg> got;
};

TEST_F(WindowEndpointTest, AttachedEndpointDeliversToItsTargetOnTheLoop) {
  EventLoop loop;
  Recorder frame;
  WindowEndpoint endpoint("Sellivo Server");
  endpoint.AttachTo(loop, &frame);
  auto window = FindWindow("Sellivo Server");
  ASSERT_TRUE(window);
  ASSERT_TRUE(PostMessage(*window, WM_USER + 17, 3, 0));
  ASSERT_TRUE(PostMessage(*window, WM_CLOSE, 0, 0));
  WaitUntil([&] {
    loop.RunOnce(10ms);
    return frame.got.size() >= 2;
  });
  ASSERT_EQ(frame.got.size(), 2u);
  EXPECT_EQ(frame.got[0].message, WM_USER + 17);
  EXPECT_EQ(frame.got[0].wParam, 3u);
  EXPECT_EQ(frame.got[1].message, WM_CLOSE);
}

}  // namespace
}  // namespace ostrane
