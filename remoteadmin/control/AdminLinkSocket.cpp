/*
 * Runs an AdminLink over a non-blocking POSIX socket inside the Qt event loop. It connects to the
 * admin port, resolving a name first and preferring an IPv4 address, and cuts received bytes into
 * lines with the assembler. Pump then hands those lines to the link one at a time and carries out
 * the actions the link returns: sending, status text, message boxes, timed pauses, opening and
 * closing the sheet, and the end. The shared flags waiting_, inBox_, ended_, pumping_, peerGone_
 * and transportFailed_ decide in UpdateWatch which notifiers are on and whether the reply timer
 * runs. Start is called after construction, and connectionDone is emitted queued, at most once,
 * when the link ends.
 */
#include "remoteadmin/control/AdminLinkSocket.h"

#include "platform/gui/Durations.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "platform/loop/WinsockErrors.h"
#include "remoteadmin/AdminProtocol.h"
#include "remoteadmin/control/ControlBoxes.h"
#include "remoteadmin/control/LinkStatusDlg.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrane::falkrin {
namespace {

// The fallback after the switch is reached only for a value outside the enum.
gui::milliseconds WaitDuration(LinkWait wait) {
  const gui::Durations& durations = gui::CurrentDurations();
  switch (wait) {
    case LinkWait::Step: return durations.linkStepPause;
    case LinkWait::Connected: return durations.linkConnectedPause;
    case LinkWait::Quit: return durations.linkQuitPause;
  }
  return durations.linkStepPause;
}

// Both values are tested because EAGAIN and EWOULDBLOCK may differ on some platforms.
bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace

CAdminLinkSocket::CAdminLinkSocket(std::string user, std::string password, QString address, SheetFactory sheets,
                                   QObject* parent)
    : QObject(parent),
      link_(std::move(user), std::move(password)),
      address_(std::move(address)),
      sheets_(std::move(sheets)),
      replyTimer_(new QTimer(this)) {
  replyTimer_->setSingleShot(true);
  connect(replyTimer_, &QTimer::timeout, this, gui::Guarded([this] {
            link_.ReplyTimedOut();
            Pump();
          }));
  // Commands the sheet's pages write, and a Cancel, are carried out at once.
  link_.SetChangeListener([this] { Pump(); });
}

CAdminLinkSocket::~CAdminLinkSocket() {
  // The listener is cleared first, so a command or Cancel raised while the sheet is being
  // destroyed cannot re-enter Pump on a half-destroyed object.
  link_.SetChangeListener({});
  CloseSocket();
  sheet_.reset();
  delete status_.data();
}

// Only a connection that is up and not already quitting gets QUIT. The line is queued after any
// unsent output and pushed with non-blocking sends, and whatever the socket will not take is
// discarded.
void CAdminLinkSocket::Abandon() {
  if (!connected_ || link_.Quitting() || fd_ < 0) return;
  outgoing_.Append("QUIT\r\n");
  while (!outgoing_.Empty()) {
    std::string_view pending = outgoing_.Pending();
    ssize_t sent = ::send(fd_, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) break;  // a full buffer is not waited for: the connection ends now
    outgoing_.Advance(static_cast<std::size_t>(sent));
  }
  outgoing_.Clear();
}

void CAdminLinkSocket::Start() {
  status_ = new CLinkStatusDlg();
  connect(status_, &CLinkStatusDlg::cancelRequested, this, gui::Guarded([this] { link_.CancelStatus(); }));
  status_->ShowCentred();

  QHostAddress literal;
  // A literal address connects at once; a name is looked up asynchronously and continues in
  // OnHostFound.
  if (literal.setAddress(address_)) {
    ConnectTo(literal);
  } else {
    QHostInfo::lookupHost(address_, this, [this](const QHostInfo& host) { gui::GuardSlot([&] { OnHostFound(host); }); });
  }
}

void CAdminLinkSocket::OnHostFound(const QHostInfo& host) {
  // The lookup can finish after the link has ended or the user has cancelled, and then nothing
  // more is attempted.
  if (ended_ || link_.Quitting()) return;
  const auto addresses = host.addresses();
  if (host.error() != QHostInfo::NoError || addresses.isEmpty()) {
    // HostNotFound or an empty address list becomes WSAHOST_NOT_FOUND; any other lookup error
    // becomes WSATRY_AGAIN.
    link_.ConnectFailedAtOnce(host.error() == QHostInfo::HostNotFound || addresses.isEmpty() ? WSAHOST_NOT_FOUND
                                                                                             : WSATRY_AGAIN);
    return;
  }
  // The first address is used only when no IPv4 address is in the list.
  QHostAddress chosen = addresses.front();
  for (const auto& address : addresses) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
      chosen = address;
      break;
    }
  }
  ConnectTo(chosen);
}

void CAdminLinkSocket::ConnectTo(const QHostAddress& address) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(remoteadmin::kAdminPort);
    Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&in6->sin6_addr, &bytes, sizeof in6->sin6_addr);
    length = sizeof *in6;
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(remoteadmin::kAdminPort);
    in4->sin_addr.s_addr = htonl(address.toIPv4Address());
    length = sizeof *in4;
  }

  // A socket that cannot be created counts as a connect that could not start.
  fd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    link_.ConnectFailedAtOnce(WinsockErrorFromErrno(errno));
    return;
  }
  // Closing never waits for unsent data.
  linger noLinger{0, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
  // Both notifiers start disabled, and UpdateWatch turns them on to match the state.
  readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
  readNotifier_->setEnabled(false);
  writeNotifier_->setEnabled(false);
  connect(readNotifier_, &QSocketNotifier::activated, this, gui::Guarded([this] { OnReadable(); }));
  connect(writeNotifier_, &QSocketNotifier::activated, this, gui::Guarded([this] { OnWritable(); }));

  // An immediate success, as a local connect can give, calls Connected at once without waiting for
  // writability.
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&storage), length) == 0) {
    connected_ = true;
    link_.Connected();
  } else if (errno == EINPROGRESS) {
    // connecting_ enables the write notifier, and OnWritable reads SO_ERROR to learn the outcome.
    connecting_ = true;
    UpdateWatch();
  } else if (errno == ECONNREFUSED) {
    // A refusal on this host arrives at once; it is the answer to the connect
    // attempt, as a refusal from afar arrives when the attempt completes.
    link_.ConnectFailed(WSAECONNREFUSED);
  } else {
    // errno is saved first because the close in CloseSocket may overwrite it.
    int err = errno;
    CloseSocket();
    link_.ConnectFailedAtOnce(WinsockErrorFromErrno(err));
  }
}

void CAdminLinkSocket::OnWritable() {
  // The first writability after a pending connect reports the connect's result, not room to send.
  if (connecting_) {
    connecting_ = false;
    int err = 0;
    socklen_t size = sizeof err;
    // If getsockopt itself fails, its errno stands as the connect error.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
    if (err != 0) {
      CloseSocket();
      link_.ConnectFailed(WinsockErrorFromErrno(err));
    } else {
      connected_ = true;
      assembler_.Clear();
      link_.Connected();
    }
    Pump();
    return;
  }
  // Drain comes before Pump, so the link sees any failure that Drain recorded.
  Drain();
  Pump();
}

void CAdminLinkSocket::OnReadable() {
  // Reading is disabled here and turned back on by the UpdateWatch at the end of the running Pump.
  if (pumping_) {
    // A modal loop of the sheet runs inside the link's work: read once it is over.
    readNotifier_->setEnabled(false);
    return;
  }
  char buffer[2048];
  ssize_t received = ::recv(fd_, buffer, sizeof buffer, 0);
  if (received > 0) {
    for (auto& line : assembler_.Feed(std::string_view(buffer, static_cast<std::size_t>(received)))) {
      lines_.push_back(std::move(line));
    }
    // UpdateWatch at the end of Pump restarts the full timeout if a reply is still awaited. A
    // four-line Restart reply arriving in pieces therefore gets a fresh time-out after each piece.
    replyTimer_->stop();  // the server is answering: the time-out starts again
  } else if (received == 0) {
    // The orderly close is reported only after the lines already queued have been handled.
    peerGone_ = true;
  } else if (!WouldBlock(errno) && errno != EINTR) {
    peerGone_ = true;
    transportFailed_ = true;
  }
  Pump();
}

void CAdminLinkSocket::Drain() {
  while (!outgoing_.Empty()) {
    // Without a usable connection, the queued output is dropped instead of waiting.
    if (fd_ < 0 || !connected_ || transportFailed_) {
      outgoing_.Clear();  // no connection to send on
      return;
    }
    std::string_view pending = outgoing_.Pending();
    ssize_t sent = ::send(fd_, pending.data(), pending.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      outgoing_.Advance(static_cast<std::size_t>(sent));
    } else if (sent < 0 && WouldBlock(errno)) {
      return;  // the write notifier continues when the socket takes more
    } else if (!(sent < 0 && errno == EINTR)) {
      peerGone_ = true;
      transportFailed_ = true;
      outgoing_.Clear();
      return;
    }
  }
}

void CAdminLinkSocket::Pump() {
  if (pumping_) return;  // the running pump picks up what was added
  pumping_ = true;
  QPointer<CAdminLinkSocket> alive(this);
  // Each round runs the queued actions before taking the next line. This means sends and boxes
  // caused by one reply happen before the next reply is handled. The loop stops on a Wait or End,
  // or when nothing is left to do.
  for (;;) {
    RunActions();
    // The owner may delete this object inside a modal box or sheet, so nothing is touched after
    // that.
    if (!alive) return;
    if (waiting_ || ended_) break;
    if (!lines_.empty()) {
      std::string line = std::move(lines_.front());
      lines_.pop_front();
      link_.HandleReply(line);
      continue;
    }
    // The loss is reported only after every received line is handled, and not once the link is
    // quitting.
    if (peerGone_ && !link_.Quitting()) {
      if (transportFailed_) {
        link_.TransportFailed();
      } else {
        link_.PeerClosed();
      }
      continue;
    }
    break;
  }
  pumping_ = false;
  UpdateWatch();
}

void CAdminLinkSocket::RunActions() {
  QPointer<CAdminLinkSocket> alive(this);
  // A Wait or End leaves the remaining actions queued; Resume picks them up later.
  while (alive && !waiting_ && !ended_) {
    auto action = link_.TakeAction();
    if (!action) return;
    Execute(*action);
  }
}

void CAdminLinkSocket::Execute(const LinkAction& action) {
  switch (action.kind) {
    case LinkAction::Kind::Send:
      outgoing_.Append(action.text);
      Drain();
      return;
    case LinkAction::Kind::Status:
      if (status_) status_->SetText(QString::fromStdString(action.text));
      return;
    case LinkAction::Kind::Box:
      // Hold pauses reading, so no reply is handled while the box's modal loop runs.
      Hold([&] {
        ShowBox(QString::fromStdString(action.text), QString::fromStdString(action.title), action.icon);
      });
      return;
    case LinkAction::Kind::Wait:
      waiting_ = true;
      UpdateWatch();
      gui::SingleShot(WaitDuration(action.wait), this, [this] { gui::GuardSlot([this] { Resume(); }); });
      return;
    case LinkAction::Kind::CloseStatus:
      if (status_) {
        status_->hide();
        // deleteLater rather than delete, so a dialog whose own signal led here is not destroyed
        // inside its handler.
        status_->deleteLater();
        status_ = nullptr;
      }
      return;
    case LinkAction::Kind::OpenSheet:
      if (sheets_) Hold([&] { sheet_ = sheets_(link_, action.fullAdministrator); });
      return;
    case LinkAction::Kind::Deliver:
      if (sheet_) Hold([&] { sheet_->Deliver(action.result); });
      return;
    case LinkAction::Kind::CloseSheet: sheet_.reset(); return;
    case LinkAction::Kind::End:
      // ended_ stops both the pump and RunActions. connectionDone is queued, so the owner hears of
      // it only after the current call stack has unwound.
      CloseSocket();
      ended_ = true;
      if (!doneEmitted_) {
        doneEmitted_ = true;
        QMetaObject::invokeMethod(this, &CAdminLinkSocket::connectionDone, Qt::QueuedConnection);
      }
      return;
  }
}

void CAdminLinkSocket::Hold(const std::function<void()>& body) {
  QPointer<CAdminLinkSocket> alive(this);  // the owner may delete the connection inside a modal loop
  inBox_ = true;
  UpdateWatch();
  body();
  // When the body deleted this object, no member is written.
  if (alive) inBox_ = false;
}

void CAdminLinkSocket::Resume() {
  waiting_ = false;
  Pump();
}

void CAdminLinkSocket::UpdateWatch() {
  bool paused = waiting_ || inBox_ || ended_;
  if (readNotifier_) readNotifier_->setEnabled(connected_ && !peerGone_ && !paused);
  if (writeNotifier_) writeNotifier_->setEnabled(connecting_ || (connected_ && !outgoing_.Empty()));
  // The reply timer runs only while a command waits for its answer, so pauses, open boxes and
  // quitting do not count against the server.
  bool awaiting = connected_ && !paused && link_.AwaitingReply() && !link_.Quitting();
  if (!awaiting) {
    replyTimer_->stop();
  } else if (!replyTimer_->isActive()) {
    replyTimer_->start(gui::CurrentDurations().linkReplyTimeout);
  }
}

void CAdminLinkSocket::CloseSocket() {
  // CloseSocket can be called repeatedly: deleting null notifiers does nothing, and fd_ of -1 is
  // skipped.
  delete readNotifier_;
  delete writeNotifier_;
  readNotifier_ = nullptr;
  writeNotifier_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connecting_ = false;
  connected_ = false;
  replyTimer_->stop();
}

}  // namespace ostrane::falkrin
