#include "smtp/relay/MailCarrier.h"

#include "platform/loop/Clock.h"
#include "smtp/address/MailAddress.h"
#include "smtp/relay/ConnectErrorLines.h"
#include "smtp/relay/FailureNotice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ostrane {
namespace {

constexpr unsigned kWaitTimer = 1;
constexpr unsigned kEndedMessage = WM_USER + 1;
constexpr long kSocketEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;
// Body bytes handed to the socket at a time.
constexpr std::size_t kBodyChunk = 16 * 1024;
// Lines of the queue file before the message: the envelope and the "From " line.
constexpr int kLinesBeforeBody = 4;

// An address as the dialogue names it: without the angle brackets of a stored
// "<>" or "<user@domain>". A bracket inside a quoted local part is part of the
// address and stays.
std::string Bare(const std::string& address) {
  if (address.size() >= 2 && address.front() == '<' && address.back() == '>') {
    return address.substr(1, address.size() - 2);
  }
  return address;
}

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

CMailCarrier::CMailCarrier(const RelaySettings& settings, Mode mode, EventLoop& loop, Callbacks callbacks)
    : settings_(settings), mode_(mode), loop_(loop), callbacks_(std::move(callbacks)) {}

CMailCarrier::~CMailCarrier() {
  lookup_.reset();  // stops a lookup still running
  loop_.KillTimers(this);
}

std::string CMailCarrier::ReceivingAddress(const std::string& firstLine) {
  const std::string digits = WithoutLineEnd(firstLine);
  if (digits.empty() || digits.size() > 10 ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
  if (value > 0xFFFFFFFFull || value == 0) return {};
  // The bytes of the address in network order, read as a little-endian number.
  return std::to_string(value & 0xFF) + "." + std::to_string((value >> 8) & 0xFF) + "." +
         std::to_string((value >> 16) & 0xFF) + "." + std::to_string((value >> 24) & 0xFF);
}

bool CMailCarrier::OpenSocket(int& winsockError) {
  Close();
  if (Create(0, SOCK_STREAM, kSocketEvents, bindAddress_.empty() ? nullptr : bindAddress_.c_str())) return true;
  winsockError = GetLastError();
  return false;
}

bool CMailCarrier::CreateSocket(const std::string& bindAddress) {
  bindAddress_ = bindAddress;
  int error = 0;
  if (OpenSocket(error)) return true;
  settings_.MessageBox("Failed to create socket for SMTP Delivery Port. Error: " + std::to_string(error));
  return false;
}

bool CMailCarrier::StartDelivery(const std::string& recipient, const std::string& sender, const std::string& path,
                                 bool nameServerSilent) {
  recipient_ = recipient;
  sender_ = sender;
  path_ = path;
  hosts_.clear();
  nextHost_ = 0;
  nameServerFailed_ = false;

  if (nameServerSilent) {
    // Already found silent for this domain in this pass: not asked again.
    nameServerFailed_ = true;
    Fail(NameServerFailureLine(), false);
    return false;
  }
  lookup_ = std::make_unique<HostLookup>(loop_, settings_.nameServer, settings_.resolver, recipient_,
                                         [this](HostLookup::Answer answer) { OnHostsFound(std::move(answer)); });
  return true;
}

void CMailCarrier::OnHostsFound(HostLookup::Answer answer) {
  lookup_.reset();
  if (ended_ || dying_) return;
  hosts_ = std::move(answer.hosts);
  if (hosts_.empty()) {
    // A name server that did not answer says nothing about the domain: try again later.
    nameServerFailed_ = answer.nameServerFailed;
    if (nameServerFailed_) {
      Fail(NameServerFailureLine(), false);
    } else if (answer.hostsWithoutAddress) {
      // As a host name that cannot be connected to: tried again later.
      Fail("901 Could not resolve the mail host's address for user: " + recipient_ + "\r\n", false);
    } else {
      Fail("911 Could not resolve Host domain for user: " + recipient_ + "\r\n", false);
    }
    return;
  }
  ConnectNextHost({});
}

std::string CMailCarrier::NameServerFailureLine() const {
  return "901 Could not reach the name server for user: " + recipient_ + "\r\n";
}

// Tries the hosts left in order; a host that cannot be connected to is
// skipped, and only the last host's error is kept.
void CMailCarrier::ConnectNextHost(std::string lastError) {
  while (nextHost_ < hosts_.size()) {
    const std::string host = hosts_[nextHost_++];
    int error = 0;
    if (Handle() == INVALID_SOCKET && !OpenSocket(error)) {
      lastError = ConnectCallErrorLine(error);
      continue;
    }
    if (Connect(host.c_str(), settings_.smtpPort) || GetLastError() == WSAEWOULDBLOCK) {
      connection_ = Connection::kConnecting;
      Wait(settings_.timeouts.greeting);
      return;
    }
    lastError = ConnectCallErrorLine(GetLastError());
    Close();
  }
  Fail(lastError, false);
}

void CMailCarrier::OnConnect(int errorCode) {
  if (ended_ || dying_) return;
  if (errorCode == 0) {
    connection_ = Connection::kConnected;
    step_ = kGreeting;
    Wait(settings_.timeouts.greeting);
    return;
  }
  Close();
  connection_ = Connection::kNone;
  ConnectNextHost(ConnectNotificationErrorLine(errorCode));
}

void CMailCarrier::OnReceive(int /*errorCode*/) {
  if (ended_ || dying_) return;
  if (step_ == kQuit) {
    Finish();
    return;
  }
  char buffer[ReplyLineReader::kBufferSize];
  const int received = Receive(buffer, static_cast<int>(replies_.Room()));
  if (received <= 0) return;  // the close notification follows an end of stream or a reset
  std::vector<std::string> lines;
  replies_.Feed(std::string_view(buffer, static_cast<std::size_t>(received)), lines);
  for (const std::string& line : lines) {
    if (ended_ || dying_) return;
    HandleLine(line);
  }
}

void CMailCarrier::HandleLine(const std::string& line) {
  Trace("[Remote] " + line);
  if (line.size() >= 4 && line[3] == '-') return;  // a continuation: the last line counts
  if (step_ == kQuit) {
    Finish();
    return;
  }
  if (step_ == kQuitAfterError) {
    Fail(remoteError_, true);
    return;
  }
  if (!line.empty() && (line[0] == '4' || line[0] == '5')) {
    if (streaming_) {  // the body cannot be cut short by a QUIT
      Fail(line, true);
      return;
    }
    remoteErrorPending_ = true;
    remoteError_ = line;
    step_ = kQuitAfterError;
    SendCommand("QUIT\r\n", settings_.timeouts.command);
    return;
  }
  if (streaming_) return;  // nothing is asked while the body goes out
  switch (step_) {
    case kGreeting:
      step_ = kHelo;
      SendCommand("HELO " + settings_.HeloName() + "\r\n", settings_.timeouts.command);
      break;
    case kHelo:
      step_ = kMail;
      SendCommand("MAIL FROM: <" + Bare(sender_) + ">\r\n", settings_.timeouts.command);
      break;
    case kMail:
      step_ = kRcpt;
      SendCommand("RCPT TO: <" + Bare(recipient_) + ">\r\n", settings_.timeouts.command);
      break;
    case kRcpt:
      step_ = kData;
      SendCommand("DATA\r\n", settings_.timeouts.dataCommand);
      break;
    case kData:
      if (!body_.Open(path_, kLinesBeforeBody)) {
        Fail(kSendErrorLine, false);
        return;
      }
      streaming_ = true;
      bodyDone_ = false;
      Wait(settings_.timeouts.dataBlock);
      PumpBody();
      break;
    case kDataEnd:
      outcome_ = Outcome::kDelivered;
      if (callbacks_.answered) callbacks_.answered();
      step_ = kQuit;
      SendCommand("QUIT\r\n", settings_.timeouts.command);
      break;
    case kQuit:
    case kQuitAfterError:
      break;
  }
}

void CMailCarrier::SendCommand(const std::string& command, std::chrono::milliseconds wait) {
  Trace("[Host] " + WithoutLineEnd(command));
  if (!remoteErrorPending_) lastCommand_ = command;
  outgoing_ += command;
  Wait(wait);
  bool progressed = false;
  SendPending(progressed);
}

CMailCarrier::SendResult CMailCarrier::SendPending(bool& progressed) {
  while (!outgoing_.empty()) {
    const int size = static_cast<int>(std::min<std::size_t>(outgoing_.size(), INT_MAX));
    const int sent = Send(outgoing_.data(), size);
    if (sent > 0) {
      outgoing_.erase(0, static_cast<std::size_t>(sent));
      progressed = true;
      continue;
    }
    if (sent == 0 || GetLastError() == WSAEWOULDBLOCK) return SendResult::kBlocked;
    Fail(kSendErrorLine, false);
    return SendResult::kFailed;
  }
  return SendResult::kAllSent;
}

// Streams the body in chunks as the socket takes them; each chunk taken
// restarts the block time-out. After the last line comes "." alone.
void CMailCarrier::PumpBody() {
  for (;;) {
    if (outgoing_.empty()) {
      if (bodyDone_) {
        streaming_ = false;
        step_ = kDataEnd;
        Trace("[Host] .");
        lastCommand_ = ".\r\n";
        Wait(settings_.timeouts.dataEnd);
        return;
      }
      std::string line;
      while (outgoing_.size() < kBodyChunk && body_.NextLine(line)) outgoing_ += line;
      if (outgoing_.size() < kBodyChunk) {
        outgoing_ += ".\r\n";
        bodyDone_ = true;
      }
    }
    bool progressed = false;
    const SendResult result = SendPending(progressed);
    if (result == SendResult::kFailed) return;
    if (progressed) Wait(settings_.timeouts.dataBlock);
    if (result == SendResult::kBlocked) return;  // OnSend goes on
  }
}

void CMailCarrier::OnSend(int /*errorCode*/) {
  if (ended_ || dying_) return;
  if (streaming_) {
    PumpBody();
    return;
  }
  bool progressed = false;
  SendPending(progressed);
}

void CMailCarrier::OnClose(int /*errorCode*/) {
  if (ended_ || dying_) return;
  if (step_ == kQuit) {
    Finish();
  } else if (step_ == kQuitAfterError) {
    Fail(remoteError_, true);
  } else {
    Fail(kClosedLine, false);
  }
}

void CMailCarrier::OnTimeout() {
  if (ended_ || dying_) return;
  if (connection_ == Connection::kConnecting) {
    Close();
    connection_ = Connection::kNone;
    ConnectNextHost(ConnectNotificationErrorLine(WSAETIMEDOUT));
  } else if (step_ == kQuit) {
    Finish();
  } else if (step_ == kQuitAfterError) {
    Fail(remoteError_, true);
  } else {
    Fail(kTimeoutLine, false);
  }
}

void CMailCarrier::Fail(const std::string& line, bool remoteReply) {
  if (dying_ || ended_) return;
  dying_ = true;
  DeliveryFailure failure;
  failure.sender = sender_;
  failure.recipient = recipient_;
  failure.line = line;
  failure.remoteReply = remoteReply;
  if (remoteReply) failure.lastCommand = lastCommand_;
  const bool permanent = failure.Permanent();
  outcome_ = permanent ? Outcome::kFailedForGood : Outcome::kFailedForNow;

  if (IsMailDaemon(sender_)) {
    Trace("[Failure(" + sender_ + ")] Recycling MAIL-DAEMON reply");
  } else {
    Trace("[Failure(" + sender_ + ")] " + WithoutLineEnd(line));
    // A delayed file's failures for now were told the first time already.
    if (!IsEmptySender(sender_) && !IsOneAddress(sender_)) {
      // A sender line no session writes (a file from an older server): a
      // notice to it would go to every address it could be read as.
      Trace("[Failure(" + sender_ + ")] The sender is not one address: no notice");
    } else if (!IsEmptySender(sender_) && (mode_ == Mode::kQue || permanent)) {
      NoticeOptions options;
      options.mailHost = settings_.mailHost;
      options.partialOriginal = mode_ == Mode::kQue && !permanent;
      options.date = static_cast<std::time_t>(Clock::Get().Time());
      const QueueNumberResult notice = WriteFailureNotice(settings_.queueDir, path_, failure, options);
      if (notice.status.ok()) {
        if (callbacks_.noticeQueued) callbacks_.noticeQueued(notice.number);
      } else {
        Trace("[Failure(" + sender_ + ")] Could not queue the notice: " + std::strerror(notice.status.sysError));
      }
    }
  }
  if (permanent && callbacks_.answered) callbacks_.answered();

  if (connection_ == Connection::kConnected && step_ != kQuitAfterError && !streaming_) {
    Trace("[Host] QUIT");
    static constexpr char kQuitCommand[] = "QUIT\r\n";
    Send(kQuitCommand, sizeof kQuitCommand - 1);  // a courtesy: the connection ends either way
  }
  Finish();
}

void CMailCarrier::Finish() {
  Trace("Socket Dying");
  End();
}

void CMailCarrier::End() {
  if (ended_) return;
  ended_ = true;
  loop_.KillTimer(this, kWaitTimer);
  Close();
  loop_.Post(Msg{this, kEndedMessage, 0, 0});
}

void CMailCarrier::Wait(std::chrono::milliseconds duration) { loop_.SetTimer(this, kWaitTimer, duration); }

LRESULT CMailCarrier::WindowProc(unsigned message, WPARAM wParam, LPARAM /*lParam*/) {
  if (message == WM_TIMER && wParam == kWaitTimer) {
    loop_.KillTimer(this, kWaitTimer);
    OnTimeout();
  } else if (message == kEndedMessage) {
    // The callback may delete this carrier: nothing of it is touched afterwards.
    const std::function<void()> ended = callbacks_.ended;
    if (ended) ended();
  }
  return 0;
}

void CMailCarrier::Trace(const std::string& text) const {
  settings_.CarrierLog((mode_ == Mode::kQue ? "MailCarrier(QUE): " : "MailCourier(EUQ): ") + text);
}

}  // namespace ostrane
