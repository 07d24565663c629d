#include "platform/loop/AsyncSocket.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/loop/EventLoop.h"

namespace ostrane {

namespace {

thread_local int tLastError = 0;

// Records the Winsock number for errno `err`; SOCKET_ERROR for Send/Receive.
int ErrorResult(int err) {
  tLastError = WinsockErrorFromErrno(err);
  return SOCKET_ERROR;
}

bool SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int SocketError(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

// True for a stream socket whose connection existed and is gone: reading it
// gives the end of the stream at once.
bool ConnectionEnded(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// A dotted IPv4 address. Host names are not looked up here: a lookup can wait
// for seconds, and this runs on the loop thread.
bool ParseIPv4(const char* address, in_addr& out) { return ::inet_pton(AF_INET, address, &out) == 1; }

bool NameOf(const sockaddr_in& sa, std::string& address, unsigned& port) {
  char text[INET_ADDRSTRLEN];
  if (!::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text)) return false;
  address = text;
  port = ntohs(sa.sin_port);
  return true;
}

}  // namespace

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() { Close(); }

int CAsyncSocket::GetLastError() { return tLastError; }

int CAsyncSocket::Handle() const { return fd_; }

bool CAsyncSocket::Fail(int err) {
  ErrorResult(err);
  return false;
}

bool CAsyncSocket::Create(unsigned port, int type, long events, const char* address) {
  if (fd_ != INVALID_SOCKET) return Fail(EISCONN);
  if (port > 65535) return Fail(EINVAL);
  int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(errno);
  if (port != 0 || address != nullptr) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (address && ::inet_pton(AF_INET, address, &sa.sin_addr) != 1) {
      ::close(fd);
      return Fail(EINVAL);
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      int err = errno;
      ::close(fd);
      return Fail(err);
    }
  }
  fd_ = fd;
  events_ = events;
  state_ = State::Open;
  if (!Watch()) {
    int err = errno;
    Close();
    return Fail(err);
  }
  return true;
}

bool CAsyncSocket::Attach(int fd, long events) {
  if (fd_ != INVALID_SOCKET || fd < 0) return Fail(EINVAL);
  if (!SetNonBlocking(fd)) return Fail(errno);
  int listening = 0;
  socklen_t len = sizeof listening;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0) return Fail(errno);
  sockaddr_in peer{};
  socklen_t peerLen = sizeof peer;
  bool connected = ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0;
  pendingError_ = 0;
  if (!connected && !listening) {
    // A connection reset before it was attached no longer has a peer but
    // still has its error: report it as FD_CLOSE instead of staying silent.
    // The error is read only once, so a descriptor attached a second time (an
    // accepted socket handed to its session thread) finds it gone; such a
    // socket still reads as ended, where one never connected answers ENOTCONN.
    pendingError_ = SocketError(fd);
    if (pendingError_ == 0 && ConnectionEnded(fd)) pendingError_ = ECONNRESET;
    connected = pendingError_ != 0;
  }
  fd_ = fd;
  events_ = events;
  state_ = listening ? State::Listening : connected ? State::Connected : State::Open;
  readEnabled_ = true;
  writeEnabled_ = state_ == State::Connected;  // FD_WRITE once, as after accept
  if (!Watch()) {
    int err = errno;
    Detach();  // the caller still owns the descriptor
    return Fail(err);
  }
  return true;
}

int CAsyncSocket::Detach() {
  int fd = fd_;
  Unwatch();
  fd_ = INVALID_SOCKET;
  state_ = State::Closed;
  return fd;
}

void CAsyncSocket::Close() {
  int fd = Detach();
  if (fd != INVALID_SOCKET) ::close(fd);
}

bool CAsyncSocket::AsyncSelect(long events) {
  if (fd_ == INVALID_SOCKET) return Fail(ENOTSOCK);
  events_ = events;
  if (state_ != State::Finished) {
    readEnabled_ = true;
    writeEnabled_ = state_ == State::Connected;
  }
  UpdateInterest();
  return true;
}

bool CAsyncSocket::Listen(int backlog) {
  if (fd_ == INVALID_SOCKET) return Fail(ENOTSOCK);
  if (::listen(fd_, backlog) != 0) return Fail(errno);
  state_ = State::Listening;
  readEnabled_ = true;
  UpdateInterest();
  return true;
}

bool CAsyncSocket::Accept(CAsyncSocket& connected, sockaddr* addr, socklen_t* addrLen) {
  if (fd_ == INVALID_SOCKET) return Fail(ENOTSOCK);
  if (connected.fd_ != INVALID_SOCKET) return Fail(EISCONN);
  int fd = AcceptDescriptor(addr, addrLen);
  if (fd == INVALID_SOCKET) return false;
  if (!connected.Attach(fd, events_)) {
    ::close(fd);
    return false;
  }
  return true;
}

int CAsyncSocket::AcceptDescriptor(sockaddr* addr, socklen_t* addrLen) {
  if (fd_ == INVALID_SOCKET) return ErrorResult(ENOTSOCK);
  int fd = ::accept4(fd_, addr, addrLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
  int err = errno;
  readEnabled_ = true;  // the next pending connection raises FD_ACCEPT again
  UpdateInterest();
  if (fd < 0) return ErrorResult(err);
  return fd;
}

bool CAsyncSocket::ShutDown(int how) {
  if (fd_ == INVALID_SOCKET) return Fail(ENOTSOCK);
  int mode = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
  if (::shutdown(fd_, mode) != 0) return Fail(errno);
  return true;
}

bool CAsyncSocket::Connect(const char* address, unsigned port) {
  if (fd_ == INVALID_SOCKET) return Fail(ENOTSOCK);
  if (!address || port > 65535) return Fail(EINVAL);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  if (!ParseIPv4(address, sa.sin_addr)) return Fail(EINVAL);
  bool done = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  int err = errno;
  if (!done && err != EINPROGRESS) return Fail(err);
  // Either way the result is reported through FD_CONNECT, when the socket
  // turns writable.
  state_ = State::Connecting;
  UpdateInterest();
  return done ? true : Fail(EWOULDBLOCK);
}

int CAsyncSocket::Send(const void* buf, int len) {
  if (fd_ == INVALID_SOCKET) return ErrorResult(ENOTSOCK);
  if (len < 0 || (!buf && len > 0)) return ErrorResult(EFAULT);
  ssize_t n = ::send(fd_, buf, static_cast<size_t>(len), MSG_NOSIGNAL);
  int err = errno;
  // A would-block or a partial send means the buffer is full: FD_WRITE tells
  // when more fits.
  if ((n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) || (n >= 0 && n < len)) {
    writeEnabled_ = true;
    UpdateInterest();
  }
  if (n < 0) return ErrorResult(err);
  return static_cast<int>(n);
}

int CAsyncSocket::Receive(void* buf, int len) {
  if (fd_ == INVALID_SOCKET) return ErrorResult(ENOTSOCK);
  if (len < 0 || (!buf && len > 0)) return ErrorResult(EFAULT);
  ssize_t n = ::recv(fd_, buf, static_cast<size_t>(len), 0);
  int err = errno;
  readEnabled_ = true;  // FD_READ again while data (or the close) is pending
  UpdateInterest();
  if (n < 0) return ErrorResult(err);
  return static_cast<int>(n);
}

bool CAsyncSocket::GetPeerName(std::string& address, unsigned& port) const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(errno);
  return NameOf(sa, address, port);
}

bool CAsyncSocket::GetSockName(std::string& address, unsigned& port) const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(errno);
  return NameOf(sa, address, port);
}

bool CAsyncSocket::PendingBytes(unsigned long& count) const {
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return Fail(errno);
  count = static_cast<unsigned long>(n);
  return true;
}

// Notifications. The descriptor is watched one-shot: after each report it is
// disarmed until UpdateInterest registers what is wanted again, so a socket
// whose events are not re-enabled (FD_READ before the next Receive) or one
// that hung up while nothing is armed never makes the loop spin.

bool CAsyncSocket::Watch() {
  loop_ = EventLoop::Current();
  token_ = std::make_shared<int>(0);
  armed_ = 0;
  if (!loop_) return true;
  std::weak_ptr<int> alive = token_;
  bool watched = loop_->WatchFd(fd_, EPOLLONESHOT, [this, alive](std::uint32_t events) {
    if (alive.expired()) return;
    OnReady(events);
  });
  if (!watched) {
    loop_ = nullptr;
    return false;
  }
  UpdateInterest();
  return true;
}

// A socket belongs to the loop of its thread. If that loop has gone (or the
// call comes from another thread) there is nothing to unwatch or re-arm: the
// kernel drops a closed descriptor from the epoll set by itself.
bool CAsyncSocket::OnOwnLoop() const { return loop_ && loop_ == EventLoop::Current() && fd_ != INVALID_SOCKET; }

void CAsyncSocket::Unwatch() {
  if (OnOwnLoop()) loop_->UnwatchFd(fd_);
  loop_ = nullptr;
  token_.reset();  // pending reports for the old descriptor find it expired
  armed_ = 0;
  readEnabled_ = writeEnabled_ = false;
}

void CAsyncSocket::UpdateInterest() {
  if (!OnOwnLoop()) return;
  std::uint32_t want = 0;
  switch (state_) {
    case State::Listening:
      if (readEnabled_ && (events_ & FD_ACCEPT)) want |= EPOLLIN;
      break;
    case State::Connecting:
      want |= EPOLLOUT;  // completion or failure, reported as FD_CONNECT
      break;
    case State::Connected:
      if (readEnabled_ && (events_ & FD_READ)) want |= EPOLLIN;
      if (readEnabled_ && (events_ & FD_CLOSE)) want |= EPOLLRDHUP;
      if (writeEnabled_ && (events_ & FD_WRITE)) want |= EPOLLOUT;
      break;
    default:
      break;
  }
  if (want == armed_) return;
  // With nothing wanted the descriptor is left disarmed, or disarmed by an
  // empty one-shot registration (the kernel still reports a hang-up once).
  // A registration the kernel refuses (out of memory) leaves the socket as it
  // was; the next change of interest tries again.
  if (loop_->ModifyFd(fd_, want | EPOLLONESHOT)) armed_ = want;
}

void CAsyncSocket::OnReady(std::uint32_t events) {
  armed_ = 0;  // the one-shot registration fired
  std::weak_ptr<int> alive = token_;
  auto gone = [&alive] { return alive.expired(); };  // deleted, closed or detached in the call

  if (state_ == State::Connecting) {
    int err = SocketError(fd_);
    if (err == 0 && !(events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
      UpdateInterest();
      return;
    }
    if (err == 0 && (events & EPOLLHUP)) err = ECONNREFUSED;
    if (err != 0) {
      state_ = State::Finished;
      if (events_ & FD_CONNECT) OnConnect(WinsockErrorFromErrno(err));
      return;
    }
    state_ = State::Connected;
    readEnabled_ = true;
    writeEnabled_ = true;
    if (events_ & FD_CONNECT) {
      OnConnect(0);
      if (gone()) return;
    }
  }

  if (state_ == State::Listening) {
    if (readEnabled_ && (events & (EPOLLIN | EPOLLERR | EPOLLHUP))) {
      readEnabled_ = false;  // re-enabled by Accept
      if (events_ & FD_ACCEPT) OnAccept(0);
      if (gone()) return;
    }
    UpdateInterest();
    return;
  }

  if (state_ != State::Connected) return;

  if (writeEnabled_ && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
    writeEnabled_ = false;  // re-enabled by a Send that could not place everything
    if (events_ & FD_WRITE) OnSend(0);
    if (gone() || state_ != State::Connected) return;
  }

  if (readEnabled_ && (events & (EPOLLIN | EPOLLRDHUP | EPOLLERR | EPOLLHUP))) {
    unsigned long pending = 0;
    PendingBytes(pending);
    if (pending > 0 && (events_ & FD_READ)) {
      readEnabled_ = false;  // re-enabled by Receive
      OnReceive(0);
      if (gone()) return;
    } else {
      // No data before the end: peek to tell a close, a reset or a spurious wake.
      char byte;
      ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      int err = n < 0 ? errno : 0;
      if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
        // nothing to report yet
      } else if (n > 0) {
        readEnabled_ = false;  // data FD_READ was not selected for: wait for AsyncSelect
      } else {
        state_ = State::Finished;
        Unwatch();  // nothing is reported after FD_CLOSE
        if (events_ & FD_CLOSE) OnClose(WinsockErrorFromErrno(err != 0 ? err : pendingError_));
        return;
      }
    }
  }
  UpdateInterest();
}

}  // namespace ostrane
