/*
 * Exercises CAsyncSocket over real loopback TCP connections driven by one EventLoop on the test
 * thread: each test creates sockets, runs loop rounds with RunUntil until the expected
 * notifications arrive, and checks the order and count of OnConnect, OnSend, OnReceive and OnClose
 * calls and the Winsock numbers they carry. TestSocket records each notification as a string,
 * Listener accepts into new TestSockets, and the fixture frees the server sides it hands out. The
 * last tests check the errno mapping and hand an accepted descriptor to a UiThread that serves it
 * on its own loop.
 */
#include "platform/loop/AsyncSocket.h"

#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/loop/EventLoop.h"
#include "platform/loop/UiThread.h"
#include "platform/loop/tests/LoopTestSupport.h"

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using testing_support::RunUntil;

// Records its notifications; by default reads everything that is announced.
class TestSocket : public CAsyncSocket {
 public:
  // One entry per notification, in order: "receive", "send", "close", or "connect " followed by
  // the code; tests compare it whole or count entries.
  std::vector<std::string> log;
  std::string received;
  std::function<void()> onReceive, onSend, onConnect;
  // Stays -1 until OnClose runs; then holds the code it got, 0 for an orderly close.
  int closeCode = -1;

  // Counts exact matches, e.g. log {"send", "receive", "send"} with "send" gives 2.
  int Count(const std::string& what) const {
    int n = 0;
    for (const std::string& e : log) n += e == what;
    return n;
  }
  // Loops until Receive returns 0 or less, so one notification drains everything already queued.
  void ReadAll() {
    char buf[65536];
    int n;
    while ((n = Receive(buf, sizeof buf)) > 0) received.append(buf, n);
  }
  int SendText(const std::string& text) { return Send(text.data(), static_cast<int>(text.size())); }

  // Without an onReceive hook it drains the socket; tests that set an empty hook leave data unread
  // to see how readiness is raised again.
  void OnReceive(int) override {
    log.push_back("receive");
    if (onReceive) onReceive(); else ReadAll();
  }
  void OnSend(int) override {
    log.push_back("send");
    if (onSend) onSend();
  }
  void OnClose(int code) override {
    log.push_back("close");
    closeCode = code;
  }
  void OnConnect(int code) override {
    log.push_back("connect " + std::to_string(code));
    if (onConnect) onConnect();
  }
};

class Listener : public CAsyncSocket {
 public:
  std::vector<TestSocket*> accepted;  // owned by the test (some delete themselves)
  void OnAccept(int) override {
    // On a failed Accept the unused TestSocket is freed here, so only accepted peers are kept.
    auto* peer = new TestSocket;
    if (Accept(*peer)) accepted.push_back(peer); else delete peer;
  }
};

class AsyncSocketTest : public ::testing::Test {
 protected:
  // Declared before listener and client, so it is constructed before them and destroyed after
  // them, and the sockets live entirely within the loop's lifetime.
  EventLoop loop;
  Listener listener;
  TestSocket client;
  unsigned port = 0;

  // Only server sides pushed to owned are freed; a test whose socket deletes itself clears owned
  // first.
  void TearDown() override {
    for (TestSocket* s : owned) delete s;
  }

  void Listen(const char* address = "127.0.0.1") {
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM, CAsyncSocket::kAllEvents, address));  // inherited by accepted sockets
    ASSERT_TRUE(listener.Listen());
    std::string bound;
    ASSERT_TRUE(listener.GetSockName(bound, port));
    EXPECT_EQ(bound, address);
  }

  // Connects `client` to the listener; returns the accepted server side.
  TestSocket* Connect(const char* address = "127.0.0.1") {
    Listen(address);
    EXPECT_TRUE(client.Create());
    bool now = client.Connect(address, port);
    // A loopback connect may finish at once or report WSAEWOULDBLOCK and finish later; either
    // passes, and the error number is printed otherwise.
    EXPECT_TRUE(now || CAsyncSocket::GetLastError() == WSAEWOULDBLOCK) << CAsyncSocket::GetLastError();
    // The client's first FD_WRITE plus an accepted peer marks the connection as made; the next
    // wait also takes the server side's own first FD_WRITE, so later log checks start from a known
    // state.
    EXPECT_TRUE(RunUntil(loop, [&] { return client.Count("send") == 1 && !listener.accepted.empty(); }));
    EXPECT_TRUE(RunUntil(loop, [&] { return listener.accepted[0]->Count("send") == 1; }));
    TestSocket* server = listener.accepted.at(0);
    owned.push_back(server);
    return server;
  }

  // A few rounds, for checking that nothing more is reported.
  void Settle() {
    // Five rounds of at most 10 ms each, so any extra notification has time to appear before
    // counts are checked.
    for (int i = 0; i < 5; ++i) loop.RunOnce(10ms);
  }

  // Server sides freed in TearDown.
  std::vector<TestSocket*> owned;
};

TEST_F(AsyncSocketTest, PairExchangesDataThroughNotificationsUntilThePeerCloses) {
  TestSocket* server = Connect("127.0.0.2");
  // FD_CONNECT then FD_WRITE on the connecting side; FD_WRITE once after accept.
  EXPECT_EQ(client.log, (std::vector<std::string>{"connect 0", "send"}));
  EXPECT_EQ(server->log, (std::vector<std::string>{"send"}));
  std::string clientAddress, peerAddress;
  unsigned clientPort = 0, peerPort = 0;
  ASSERT_TRUE(client.GetSockName(clientAddress, clientPort));
  ASSERT_TRUE(server->GetPeerName(peerAddress, peerPort));
  // The server's view of its peer must match the client's own bound address and port.
  EXPECT_EQ(peerAddress, clientAddress);
  EXPECT_EQ(peerPort, clientPort);

  ASSERT_EQ(client.SendText("HELO x\r\n"), 8);
  ASSERT_TRUE(RunUntil(loop, [&] { return server->received == "HELO x\r\n"; }));
  ASSERT_EQ(server->SendText("250 ok\r\n"), 8);
  ASSERT_TRUE(RunUntil(loop, [&] { return client.received == "250 ok\r\n"; }));

  // FD_READ is raised once and again only after a Receive that leaves data.
  server->onReceive = [] {};
  // With the hook emptied, the 4 bytes stay unread; exactly one notification must come, and none
  // more during Settle, since nothing was consumed.
  int before = server->Count("receive");
  ASSERT_EQ(client.SendText("abcd"), 4);
  ASSERT_TRUE(RunUntil(loop, [&] { return server->Count("receive") == before + 1; }));
  Settle();
  EXPECT_EQ(server->Count("receive"), before + 1);
  unsigned long pending = 0;
  ASSERT_TRUE(server->PendingBytes(pending));
  EXPECT_EQ(pending, 4u);
  char two[2];
  // Reading 2 of the 4 bytes leaves "cd" queued, which must raise FD_READ once more; ReadAll then
  // appends it, giving "HELO x\r\ncd".
  ASSERT_EQ(server->Receive(two, 2), 2);
  ASSERT_TRUE(RunUntil(loop, [&] { return server->Count("receive") == before + 2; }));
  server->onReceive = nullptr;
  server->ReadAll();
  EXPECT_EQ(server->received, "HELO x\r\ncd");

  // Data sent before the close is read first; FD_CLOSE(0) comes once, after it.
  ASSERT_EQ(client.SendText("QUIT\r\n"), 6);
  // Closing right after the send: the server must still read "QUIT\r\n" before it hears the close,
  // hence its last log entry must be "close".
  client.Close();
  ASSERT_TRUE(RunUntil(loop, [&] { return server->Count("close") == 1; }));
  Settle();
  EXPECT_EQ(server->Count("close"), 1);
  EXPECT_EQ(server->closeCode, 0);
  EXPECT_EQ(server->received, "HELO x\r\ncdQUIT\r\n");
  EXPECT_EQ(server->log.back(), "close");
}

TEST_F(AsyncSocketTest, PartialSendsResumeWhenThePeerDrains) {
  TestSocket* server = Connect();
  int small = 16384;
  // Small buffers on both ends, so the 4 MiB payload cannot fit and Send must at some point fail
  // with WSAEWOULDBLOCK.
  setsockopt(server->Handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(client.Handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

  std::string payload(4 << 20, '\0');
  // A 26-letter pattern with stride 7 (i=0 gives 'a', i=1 'h', i=4 'c'), so a reordered or lost
  // chunk fails the final comparison.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + (i * 7) % 26);
  size_t offset = 0;
  int wouldBlock = 0;
  // Sends from offset until the payload is done or Send refuses; on refusal it returns and waits
  // for the next FD_WRITE, which calls it again through onSend.
  auto pump = [&] {
    while (offset < payload.size()) {
      int n = server->Send(payload.data() + offset, static_cast<int>(payload.size() - offset));
      if (n == SOCKET_ERROR) {
        ASSERT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
        ++wouldBlock;
        return;
      }
      offset += static_cast<size_t>(n);
    }
  };
  server->onSend = pump;
  client.onReceive = [] {};  // the peer does not read yet
  pump();
  Settle();
  EXPECT_LT(offset, payload.size()) << "the peer's buffer should be full";
  EXPECT_EQ(server->Count("send"), 1) << "no FD_WRITE while the socket cannot take more";

  // Once the client drains, the server's buffer empties and FD_WRITE resumes the pump; the direct
  // ReadAll starts the draining, since the earlier receive notification went to the empty hook.
  client.onReceive = [&] { client.ReadAll(); };
  client.ReadAll();
  ASSERT_TRUE(RunUntil(loop, [&] { return client.received.size() == payload.size(); }));
  EXPECT_TRUE(client.received == payload);
  EXPECT_GT(server->Count("send"), 1);
  EXPECT_GT(wouldBlock, 0);
}

TEST_F(AsyncSocketTest, ResetByThePeerReportsCloseWithTheWinsockNumber) {
  TestSocket* server = Connect();
  // SO_LINGER with a zero timeout makes close send a reset instead of an orderly shutdown, so the
  // server sees ECONNRESET, reported as WSAECONNRESET.
  linger abort{1, 0};
  ASSERT_EQ(setsockopt(client.Handle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  client.Close();
  ASSERT_TRUE(RunUntil(loop, [&] { return server->Count("close") == 1; }));
  EXPECT_EQ(server->closeCode, WSAECONNRESET);
  Settle();
  EXPECT_EQ(server->Count("close"), 1);
}

TEST_F(AsyncSocketTest, ConnectionResetBeforeAttachIsReportedAsClose) {
  TestSocket* server = Connect();
  int fd = server->Detach();  // as when a connection is handed to its own thread
  linger abort{1, 0};
  ASSERT_EQ(setsockopt(client.Handle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  client.Close();
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  // getpeername starts failing once the reset has torn the connection down; the wait is bounded at
  // about 500 ms.
  for (int i = 0; i < 500 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0; ++i)
    std::this_thread::sleep_for(1ms);  // until the reset has arrived

  TestSocket adopted;
  // Attaching a descriptor whose connection is already reset must still yield one OnClose carrying
  // the reset's number.
  ASSERT_TRUE(adopted.Attach(fd));
  ASSERT_TRUE(RunUntil(loop, [&] { return adopted.Count("close") == 1; }));
  EXPECT_EQ(adopted.closeCode, WSAECONNRESET);
}

// A connection reset while it waited to be accepted: the accept attaches it on
// the listener's thread (which reads its error), and the thread it is handed
// to still hears of the end instead of waiting for data that never comes.
TEST_F(AsyncSocketTest, ConnectionResetBeforeAcceptIsReportedWhereItIsHandedOn) {
  Listen();
  int raw = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A raw socket bypasses CAsyncSocket, so the connection waits in the listen backlog; resetting
  // it before the loop runs means OnAccept gets a connection that is already dead.
  ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);  // queued, not accepted
  linger abort{1, 0};
  ASSERT_EQ(setsockopt(raw, SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  ::close(raw);

  ASSERT_TRUE(RunUntil(loop, [&] { return !listener.accepted.empty(); }));
  owned.push_back(listener.accepted[0]);
  int fd = listener.accepted[0]->Detach();
  TestSocket adopted;
  ASSERT_TRUE(adopted.Attach(fd));
  ASSERT_TRUE(RunUntil(loop, [&] { return adopted.Count("close") == 1; }));
  EXPECT_EQ(adopted.closeCode, WSAECONNRESET);
}

TEST_F(AsyncSocketTest, SocketMayDeleteItselfInsideItsNotification) {
  TestSocket* server = Connect();
  owned.clear();  // it deletes itself
  bool deleted = false;
  server->onReceive = [&] {
    bool* flag = &deleted;  // this closure dies with the socket: use only locals after the delete
    TestSocket* self = server;
    self->ReadAll();
    delete self;  // a close is pending in the same readiness report
    *flag = true;
  };
  ASSERT_EQ(client.SendText("bye"), 3);
  client.Close();
  ASSERT_TRUE(RunUntil(loop, [&] { return deleted; }));
  Settle();  // under ASan any later touch of the deleted socket is reported
}

TEST_F(AsyncSocketTest, FailuresCarryWinsockNumbers) {
  // A port that is bound but not listening refuses connections.
  CAsyncSocket bound;
  // Bound with only FD_ACCEPT and never told to Listen, so connections to its port are refused.
  ASSERT_TRUE(bound.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
  std::string address;
  unsigned closedPort = 0;
  ASSERT_TRUE(bound.GetSockName(address, closedPort));
  ASSERT_TRUE(client.Create());
  EXPECT_FALSE(client.Connect("127.0.0.1", closedPort));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);  // the refusal comes as a notification
  ASSERT_TRUE(RunUntil(loop, [&] { return !client.log.empty(); }));
  Settle();
  // 10061 is WSAECONNREFUSED; the log must hold that single connect entry and no send or close
  // after it.
  EXPECT_EQ(client.log, (std::vector<std::string>{"connect 10061"}));

  Listen();
  CAsyncSocket second;
  // Binding the listener's port a second time fails, and the failed Create leaves no handle, so
  // the same object can try Create again.
  EXPECT_FALSE(second.Create(port, SOCK_STREAM, FD_ACCEPT));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEADDRINUSE);
  EXPECT_EQ(second.Handle(), INVALID_SOCKET);
  EXPECT_FALSE(second.Create(0, SOCK_STREAM, FD_ACCEPT, "192.0.2.1"));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEADDRNOTAVAIL);
  // With no handle, Send reports WSAENOTSOCK.
  EXPECT_EQ(second.Send("x", 1), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOTSOCK);
}

TEST(WinsockErrorsTest, ErrnoMapsToWinsockNumbers) {
  // Expected numbers are written as literals, so the test also pins the values of the enum.
  const std::pair<int, int> cases[] = {
      {0, 0},
      {ECONNREFUSED, 10061},
      {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049},
      {ENETUNREACH, 10051},
      {ETIMEDOUT, 10060},
      {EWOULDBLOCK, 10035},
      {EAGAIN, 10035},
      {EINPROGRESS, 10035},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ECONNABORTED, 10053},
      {ENOTCONN, 10057},
      {EHOSTUNREACH, 10065},
      {EMFILE, 10024},
      {ENOENT, WSAEINVAL},  // no counterpart: still a failure
  };
  for (auto [err, wsa] : cases) EXPECT_EQ(WinsockErrorFromErrno(err), wsa) << "errno " << err;
}

// The servers' pattern: accept on the main loop, hand the descriptor to a
// thread of its own, serve it there.
class EchoSocket : public CAsyncSocket {
 public:
  // Set to the kernel tid of the thread that read data, so the test can tell the serving thread
  // from its own.
  std::atomic<pid_t>* servedOn;
  explicit EchoSocket(std::atomic<pid_t>* tid) : servedOn(tid) {}
  void OnSend(int) override {
    // The first FD_WRITE after Attach sends the greeting; greeted keeps later FD_WRITEs from
    // repeating it.
    if (!greeted) Send("220 hi\r\n", 8);
    greeted = true;
  }
  void OnReceive(int) override {
    *servedOn = CurrentThreadId();
    char buf[512];
    int n = Receive(buf, sizeof buf);
    if (n > 0) Send(buf, n);
  }
  // Frees the socket, then ends the thread's loop; PostQuitMessage touches no member, so it can
  // follow the delete.
  void OnClose(int) override {
    delete this;
    PostQuitMessage(0);
  }
  bool greeted = false;
};

class EchoThread : public UiThread {
 public:
  EchoThread(int fd, std::atomic<pid_t>* tid, std::promise<void>* done) : fd_(fd), tid_(tid), done_(done) {}
  // Runs when the UiThread deletes itself after its round ends, letting the test wait for the
  // thread to finish.
  ~EchoThread() override { done_->set_value(); }
  // The socket is heap-allocated and deletes itself in OnClose; Attach's result decides whether
  // the thread's loop runs at all.
  bool InitInstance() override { return (new EchoSocket(tid_))->Attach(fd_, CAsyncSocket::kAllEvents); }

 private:
  int fd_;
  std::atomic<pid_t>* tid_;
  std::promise<void>* done_;
};

class HandingListener : public CAsyncSocket {
 public:
  std::atomic<pid_t> servedOn{0};
  std::promise<void> threadDone;
  void OnAccept(int) override {
    CAsyncSocket connected;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // The connection is accepted into a local socket, given its event mask, then detached so only
    // the raw descriptor passes to the new thread, whose socket takes it over with Attach.
    if (!Accept(connected, reinterpret_cast<sockaddr*>(&peer), &len)) return;
    connected.AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE);
    (new EchoThread(connected.Detach(), &servedOn, &threadDone))->CreateThread();
  }
};

TEST(AsyncSocketThreadTest, AcceptedSocketIsServedOnItsOwnThread) {
  EventLoop loop;
  HandingListener listener;
  ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
  ASSERT_TRUE(listener.Listen());
  std::string address;
  unsigned port = 0;
  ASSERT_TRUE(listener.GetSockName(address, port));

  TestSocket client;
  ASSERT_TRUE(client.Create());
  client.Connect("127.0.0.1", port);
  ASSERT_TRUE(RunUntil(loop, [&] { return client.received == "220 hi\r\n"; }));
  ASSERT_EQ(client.SendText("ping"), 4);
  ASSERT_TRUE(RunUntil(loop, [&] { return client.received == "220 hi\r\nping"; }));
  // The echo must have been read on a thread other than the test's, showing the descriptor was
  // served on its own loop.
  EXPECT_NE(listener.servedOn.load(), 0);
  EXPECT_NE(listener.servedOn.load(), CurrentThreadId());
  client.Close();
  // The client's close makes the echo socket delete itself and quit its loop; the thread's
  // auto-delete then runs ~EchoThread, which fulfils threadDone within the 5 s wait.
  EXPECT_EQ(listener.threadDone.get_future().wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace ostrane
