#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <sys/socket.h>

#include "platform/loop/WinsockErrors.h"

namespace ostrane {

class EventLoop;

enum : long { FD_READ = 1, FD_WRITE = 2, FD_OOB = 4, FD_ACCEPT = 8, FD_CONNECT = 16, FD_CLOSE = 32 };
constexpr int INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
enum { SD_RECEIVE = 0, SD_SEND = 1, SD_BOTH = 2 };

// A non-blocking IPv4 socket whose readiness the loop of the thread that
// created or attached it turns into On... calls on that thread. Use a socket
// only on that thread; to hand it to another thread, Detach() it and Attach()
// the descriptor there. Without a loop on the thread the socket works but
// raises no notifications.
//
// Notifications (the events selected by Create/Attach/AsyncSelect):
// - FD_READ while unread data is present: raised once, then again only after
//   a Receive (which re-arms it) if data is still there.
// - FD_ACCEPT likewise for a listener, re-armed by Accept.
// - FD_WRITE once after connect/accept/Attach/AsyncSelect, then again only
//   after a Send that failed with WSAEWOULDBLOCK or sent only part of the
//   buffer, when the socket can take more.
// - FD_CLOSE once when the peer closed, after the data before it has been read
//   (0 for a graceful close, else the Winsock number, e.g. 10054 for a reset);
//   nothing is raised after it.
// - FD_CONNECT once with 0 or the error (10061 refused, 10060 timed out...);
//   on success FD_WRITE follows.
// - FD_OOB is never raised (urgent data is not used).
// Within one readiness report FD_CONNECT comes first, then FD_WRITE, then
// FD_READ or FD_CLOSE. A socket may be closed or deleted inside any of its
// own notifications.
class CAsyncSocket {
 public:
  static constexpr long kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

  CAsyncSocket();
  virtual ~CAsyncSocket();  // closes an open socket
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  // Opens a socket; binds it (SO_REUSEADDR) when a port or an address is given
  // (address nullptr = any address, port 0 = any port).
  bool Create(unsigned port = 0, int type = SOCK_STREAM, long events = kAllEvents,
              const char* address = nullptr);
  bool Listen(int backlog = 5);
  // The accepted socket is attached on the calling thread with this socket's events.
  bool Accept(CAsyncSocket& connected, sockaddr* addr = nullptr, socklen_t* addrLen = nullptr);
  // The accepted connection's descriptor (non-blocking, close-on-exec), not
  // watched by this thread's loop: for a connection handed to another thread,
  // which attaches it there. INVALID_SOCKET on failure (GetLastError()).
  int AcceptDescriptor(sockaddr* addr = nullptr, socklen_t* addrLen = nullptr);
  bool Attach(int fd, long events = kAllEvents);  // on the calling thread's loop
  int Detach();                                   // stops notifications, returns the fd without closing it
  bool AsyncSelect(long events = kAllEvents);
  void Close();
  bool ShutDown(int how = SD_SEND);
  int Send(const void* buf, int len);  // bytes sent or SOCKET_ERROR (GetLastError()==WSAEWOULDBLOCK ...)
  int Receive(void* buf, int len);     // bytes, 0 at end of stream, or SOCKET_ERROR
  // A dotted IPv4 address (a host name is refused with WSAEINVAL: it would be
  // looked up on the loop thread). Returns false with WSAEWOULDBLOCK while the
  // connection is pending (OnConnect tells the result) or true when it was made
  // at once (OnConnect(0) still follows); false with another error when it
  // failed at once.
  bool Connect(const char* address, unsigned port);
  bool GetPeerName(std::string& address, unsigned& port) const;
  bool GetSockName(std::string& address, unsigned& port) const;
  bool PendingBytes(unsigned long& count) const;  // FIONREAD
  int Handle() const;                             // INVALID_SOCKET when closed
  static int GetLastError();                      // thread-local Winsock number of the last failure

 protected:
  virtual void OnAccept(int /*errorCode*/) {}
  virtual void OnReceive(int /*errorCode*/) {}
  virtual void OnSend(int /*errorCode*/) {}
  virtual void OnClose(int /*errorCode*/) {}
  virtual void OnConnect(int /*errorCode*/) {}
  virtual void OnOutOfBandData(int /*errorCode*/) {}

 private:
  enum class State { Closed, Open, Listening, Connecting, Connected, Finished };
  static bool Fail(int err);  // records the Winsock number for errno `err`, returns false
  bool OnOwnLoop() const;
  bool Watch();  // false (errno set) when the loop cannot watch the descriptor
  void Unwatch();
  void UpdateInterest();
  void OnReady(std::uint32_t events);

  int fd_ = INVALID_SOCKET;
  long events_ = 0;
  State state_ = State::Closed;
  bool readEnabled_ = false;
  bool writeEnabled_ = false;
  int pendingError_ = 0;          // error of a connection reset before Attach
  std::uint32_t armed_ = 0;      // interest currently registered (0 after a one-shot fired)
  EventLoop* loop_ = nullptr;    // loop delivering the notifications, if watched
  std::shared_ptr<int> token_;   // replaced on Close/Detach: callbacks check it to detect deletion
};

}  // namespace ostrane
