// A listener in a process out of descriptors: it pauses instead of spinning,
// and it accepts again both when its pause ends and as soon as a session ends
// and gives its descriptors back. A real loop on the test thread, real
// sockets on loopback, session threads of our own; the clock is a manual one,
// so the pause ends only when the test says so.
//
// Not run under the sanitizers: their own checks need descriptors (a type
// check made for the first time opens a pipe), and without any they report
// errors that are not there.

#include "serverhost/SessionListener.h"
#include "serverhost/SessionStarter.h"

#include "platform/loop/Clock.h"
#include "platform/loop/EventLoop.h"
#include "serverhost/ServerSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <condition_variable>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrane {
namespace {

using namespace std::chrono_literals;

// Greets once the connection is writable and ends when the peer closes.
class GreetingSession : public CServerSession {
 public:
  using CServerSession::CServerSession;
  void CmdRset() override {}
  void CmdQuit() override {
    Close();
    PostQuitMessage(0);
  }
  int State() const override { return 0; }

 protected:
  void OnSend(int) override {
    if (greeted_) return;
    greeted_ = true;
    SendReply("HELLO\r\n");
  }
  void OnReceive(int) override {
    char buffer[64];
    if (Receive(buffer, sizeof buffer) <= 0) CmdQuit();
  }
  void OnClose(int) override { CmdQuit(); }
  void QueueReply(std::string reply) override { Send(reply.data(), static_cast<int>(reply.size())); }

 private:
  bool greeted_ = false;
};

class CountingListener : public CSessionListener {
 public:
  using CSessionListener::CSessionListener;
  int Started() const { return started_.load(); }

 protected:
  CSessionThread::SessionFactory MakeSessionFactory() override {
    return [](CSessionThread& thread) { return std::make_unique<GreetingSession>(thread); };
  }
  void OnSessionStarted(unsigned, const std::string&) override { ++started_; }

 private:
  std::atomic<int> started_{0};  // counted on the thread that starts sessions
};

// Takes every free descriptor below a lowered limit; gives them back (and the
// limit) when asked or at the end.
class DescriptorFiller {
 public:
  DescriptorFiller() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = 64;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers_.push_back(fd);
  }
  ~DescriptorFiller() { Release(); }
  void Release() {
    for (int fd : fillers_) ::close(fd);
    fillers_.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> fillers_;
};

class SessionListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_.traceWord = "Test";
    profile_.idleCheckMessage = WM_USER + 1;
    ASSERT_TRUE(listener_.ListenOn(0, "Test"));
    std::string address;
    ASSERT_TRUE(listener_.GetSockName(address, port_));
  }

  void TearDown() override {
    for (int fd : clients_) ::close(fd);
    // The sessions end when their clients have gone.
    RunUntil([] { return CSessionThread::LiveCount() == 0; }, 5s);
    EXPECT_EQ(CSessionThread::LiveCount(), 0);
  }

  void CloseClient(int fd) {
    std::erase(clients_, fd);
    ::close(fd);
  }

  // A client socket made now (while descriptors are free), not yet connected.
  int NewClient() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) clients_.push_back(fd);
    return fd;
  }

  // Completes the connection into the listener's queue; needs no new descriptor.
  bool ConnectClient(int fd) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  }

  // Runs the test thread's loop until `done` or `limit` of real time has passed.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      loop_.RunOnce(10ms);
    }
    return true;
  }

  static bool Greeted(int fd) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 5000) != 1) return false;
    char line[16] = {};
    return ::recv(fd, line, sizeof line - 1, 0) == 7 && std::string(line) == "HELLO\r\n";
  }

  ManualClock clock_;
  ScopedClock scopedClock_{clock_};
  EventLoop loop_;
  ServerProfile profile_;
  CountingListener listener_{profile_};
  unsigned port_ = 0;
  std::vector<int> clients_;
};

// The connection that arrived while the process was out of descriptors stays
// queued; once a session has ended and given its descriptors back it is
// served at once, without waiting for the pause to run out.
TEST_F(SessionListenerTest, PausedListenerAcceptsAgainWhenASessionEnds) {
  const int first = NewClient();
  const int waiting = NewClient();
  ASSERT_TRUE(ConnectClient(first));
  ASSERT_TRUE(RunUntil([&] { return listener_.ThreadIds().size() == 1; }, 5s));
  ASSERT_TRUE(Greeted(first));
  const pid_t firstThread = listener_.ThreadIds().at(0);

  std::optional<DescriptorFiller> filler(std::in_place);
  ASSERT_TRUE(ConnectClient(waiting));
  RunUntil([] { return false; }, 100ms);  // the accept fails: the listener pauses
  EXPECT_EQ(listener_.Started(), 1);

  // The first session ends and its descriptors (and the filled ones) come back.
  CloseClient(first);
  ASSERT_TRUE(RunUntil([] { return CSessionThread::LiveCount() == 0; }, 5s));
  filler.reset();
  RunUntil([] { return false; }, 100ms);
  EXPECT_EQ(listener_.Started(), 1) << "the pause should last until its end or a session's end";

  listener_.RemoveThreadId(firstThread);  // what the main window does when a session thread ends
  EXPECT_TRUE(RunUntil([&] { return listener_.Started() == 2; }, 5s));
  EXPECT_TRUE(Greeted(waiting));
}

// Without any session ending, the pause runs out and the listener accepts again.
TEST_F(SessionListenerTest, PausedListenerAcceptsAgainWhenThePauseEnds) {
  const int waiting = NewClient();
  {
    DescriptorFiller filler;
    ASSERT_TRUE(ConnectClient(waiting));
    RunUntil([] { return false; }, 100ms);
  }
  RunUntil([] { return false; }, 100ms);
  EXPECT_EQ(listener_.Started(), 0);

  clock_.Advance(CSessionListener::kAcceptPause);
  EXPECT_TRUE(RunUntil([&] { return listener_.Started() == 1; }, 5s));
  EXPECT_TRUE(Greeted(waiting));
}

bool ThreadGone(pid_t threadId);

// The starting thread announces each session before the session runs, and
// Stop closes the connections still waiting to be started (their peers see the
// end) and refuses new ones.
TEST(SessionStarterTest, AnnouncesBeforeTheSessionRunsAndStopClosesTheWaiting) {
  IdlePolicy policy;
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::vector<bool> quietWhenAnnounced;
  std::map<unsigned, int> peerOfHandle;
  std::map<int, int> peerOfSocket;
  pid_t announcedThread = 0;
  SessionStarter starter(
      WM_USER + 1, policy,
      [&](CSessionThread& thread, const std::string&) {
        std::unique_lock lock(mu);
        pollfd nothingYet{peerOfSocket.begin()->second, POLLIN, 0};
        quietWhenAnnounced.push_back(::poll(&nothingYet, 1, 0) == 0);
        peerOfHandle[thread.Handle()] = peerOfSocket.begin()->second;
        peerOfSocket.erase(peerOfSocket.begin());
        announcedThread = thread.ThreadId();
        cv.wait(lock, [&] { return release; });  // holds the others in the queue
      },
      [](const std::string&) {});
  auto factory = [](CSessionThread& thread) { return std::make_unique<GreetingSession>(thread); };
  std::vector<int> peers;
  for (int i = 0; i < 3; ++i) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    peers.push_back(pair[1]);
    {
      std::lock_guard lock(mu);
      peerOfSocket[i] = pair[1];
    }
    ASSERT_TRUE(starter.Hand(SessionStarter::Connection{pair[0], "127.0.0.1", factory}));
  }
  // The first is being announced; the other two wait behind it.
  for (int tries = 0; tries < 500; ++tries) {
    std::lock_guard lock(mu);
    if (!quietWhenAnnounced.empty()) break;
    std::this_thread::sleep_for(10ms);
  }
  starter.Stop();
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  EXPECT_FALSE(starter.Hand(SessionStarter::Connection{-1, "127.0.0.1", factory}));

  char line[16] = {};
  pollfd greeted{peers[0], POLLIN, 5000};
  ASSERT_EQ(::poll(&greeted, 1, 5000), 1);
  EXPECT_EQ(::recv(peers[0], line, sizeof line - 1, 0), 7);  // "HELLO\r\n": it ran, after its announcement
  for (int i = 1; i < 3; ++i) {
    pollfd ended{peers[i], POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, 5000), 1);
    EXPECT_EQ(::recv(peers[i], line, sizeof line, 0), 0) << "connection " << i << " should be closed unstarted";
  }
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(quietWhenAnnounced, std::vector<bool>{true});
  }
  for (int fd : peers) ::close(fd);
  // The session that ran ends with its peer; its thread asks the starter
  // whether to wait for another connection, so the starter must outlive it.
  EXPECT_TRUE(ThreadGone(announcedThread));
}

// A session over one end of a socket pair; the test keeps the other end.
struct PairedSession {
  int peer = -1;
  SessionStarter::Connection connection;
};

PairedSession MakePairedSession() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return {};
  return {pair[1], SessionStarter::Connection{pair[0], "127.0.0.1", [](CSessionThread& thread) {
                                                return std::make_unique<GreetingSession>(thread);
                                              }}};
}

bool PeerGreeted(int peer) {
  pollfd ready{peer, POLLIN, 0};
  char line[16] = {};
  return ::poll(&ready, 1, 5000) == 1 && ::recv(peer, line, sizeof line - 1, 0) == 7;
}

bool ThreadGone(pid_t threadId) {
  for (int tries = 0; tries < 500; ++tries) {
    if (::access(("/proc/self/task/" + std::to_string(threadId)).c_str(), F_OK) != 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

bool WaitFor(const std::function<bool()>& done) {
  for (int tries = 0; tries < 500; ++tries) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Announcements as (thread id, handle), made on whichever thread announces.
class AnnouncedThreads {
 public:
  SessionStarter::Started Record() {
    return [this](CSessionThread& thread, const std::string&) {
      std::lock_guard lock(mu_);
      seen_.emplace_back(thread.ThreadId(), thread.Handle());
    };
  }
  std::vector<std::pair<pid_t, unsigned>> Seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<pid_t, unsigned>> seen_;
};

// The thread of an ended session serves the next connection, announced anew
// under the same handle; while it waits it counts as no live session, and Stop
// ends it.
TEST(SessionStarterTest, AnEndedSessionsThreadServesTheNextConnection) {
  IdlePolicy policy;
  AnnouncedThreads announced;
  SessionStarter starter(WM_USER + 1, policy, announced.Record(), [](const std::string&) {});
  std::vector<int> peers;
  for (int round = 0; round < 2; ++round) {
    PairedSession session = MakePairedSession();
    ASSERT_GE(session.peer, 0);
    peers.push_back(session.peer);
    ASSERT_TRUE(starter.Hand(std::move(session.connection)));
    EXPECT_TRUE(PeerGreeted(session.peer)) << "round " << round;
    ::shutdown(session.peer, SHUT_WR);  // the session ends
    ASSERT_TRUE(WaitFor([&] { return starter.IdleCount() == 1 && CSessionThread::LiveCount() == 0; }));
  }
  const auto seen = announced.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, seen[1].first) << "the same thread";
  EXPECT_EQ(seen[0].second, seen[1].second) << "the thread keeps its handle";

  starter.Stop();
  EXPECT_EQ(starter.IdleCount(), 0u);
  EXPECT_TRUE(ThreadGone(seen[0].first));
  for (int fd : peers) ::close(fd);
}

// An idle thread ends when no connection comes within the keep time, and no
// more than kMostIdle threads wait at once.
TEST(SessionStarterTest, IdleThreadsAreBoundedInNumberAndTime) {
  IdlePolicy policy;
  AnnouncedThreads announced;
  SessionStarter starter(WM_USER + 1, policy, announced.Record(), [](const std::string&) {}, 3s);
  const std::size_t sessions = SessionStarter::kMostIdle + 2;
  std::vector<int> peers;
  for (std::size_t i = 0; i < sessions; ++i) {
    PairedSession session = MakePairedSession();
    ASSERT_GE(session.peer, 0);
    peers.push_back(session.peer);
    ASSERT_TRUE(starter.Hand(std::move(session.connection)));
  }
  ASSERT_TRUE(WaitFor([&] { return announced.Seen().size() == sessions; }));
  for (int fd : peers) ::close(fd);  // every session ends at once
  ASSERT_TRUE(WaitFor([&] { return CSessionThread::LiveCount() == 0 && starter.IdleCount() >= SessionStarter::kMostIdle; }));
  std::this_thread::sleep_for(100ms);  // the last ones have either waited or ended
  EXPECT_EQ(starter.IdleCount(), SessionStarter::kMostIdle);
  EXPECT_TRUE(WaitFor([&] { return starter.IdleCount() == 0; })) << "the keep time has run out";
  for (const auto& [threadId, handle] : announced.Seen()) EXPECT_TRUE(ThreadGone(threadId));
}

}  // namespace
}  // namespace ostrane
