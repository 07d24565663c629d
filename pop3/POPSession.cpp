#include "pop3/POPSession.h"

#include "platform/loop/UiThread.h"
#include "pop3/MainFrame.h"
#include "serverhost/SessionThread.h"
#include "serverhost/TraceLog.h"

#include <arpa/inet.h>
#include <cstdio>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <utility>

namespace ostrane {
namespace {

// Winsock numbers of the host lookup failures: no such name (no data), try
// again, no recovery.
constexpr int kWsaNoData = 11004;
constexpr int kWsaTryAgain = 11002;
constexpr int kWsaNoRecovery = 11003;

// The peer's host name by its address; the Winsock number of the failure otherwise.
int LookUpHostName(const std::string& address, std::string& hostName) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return kWsaNoData;
  char host[NI_MAXHOST];
  int result = getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, host, sizeof host, nullptr, 0,
                           NI_NAMEREQD);
  if (result == 0) {
    hostName = host;
    return 0;
  }
  switch (result) {
    case EAI_NONAME:
      return kWsaNoData;
    case EAI_AGAIN:
      return kWsaTryAgain;
    default:
      return kWsaNoRecovery;
  }
}

}  // namespace

CPOPSession::CPOPSession(CSessionThread& thread, CMainFrame& frame, const PopSwitches& switches)
    : CServerSession(thread), frame_(frame), switches_(switches), verbose_(frame.DebugMode()), end_(frame),
      events_(frame.EventLog()) {
  char greeting[kReplyBufferSize];
  std::snprintf(greeting, sizeof greeting, "+OK %s (Sellivo Version %s, %s) POP Mail Server Ready.\r\n",
                frame_.HostName().c_str(), frame_.Version().c_str(), FormatDate().c_str());
  // Queued, not sent: it goes out at the first write notification.
  output_.Push(greeting);
}

CPOPSession::~CPOPSession() {
  if (switches_.logDisconnect) LogEvent("DCON");
}

std::string CPOPSession::FormatDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  if (asctime_r(&local, text) == nullptr) return {};
  std::string date(text);
  while (!date.empty() && (date.back() == '\n' || date.back() == '\r')) date.pop_back();
  return date;
}

// ---- output ------------------------------------------------------------------------

void CPOPSession::QueueReply(std::string reply) {
  if (Ending()) return;
  if (verbose_ && state_ != POP_STATE_SENDING) WriteSessionLog("%s", reply.c_str());
  output_.Push(std::move(reply));
  // Inside the pump the loop sends it; otherwise (idle checks) send now.
  if (!pumping_) FlushOutsidePump();
}

// Sends what is queued and ends a closing session once all is sent, without
// taking new command lines: used by the time-outs, which run outside the pump.
void CPOPSession::FlushOutsidePump() {
  if (FlushOutput() && output_.Closing()) FinishSession();
}

bool CPOPSession::FlushOutput() {
  if (firstSend_) GreetPeer();
  switch (output_.SendTo(*this)) {
    case ReplyQueue::SendResult::kDrained:
      return !end_.Finished();
    case ReplyQueue::SendResult::kBlocked:
      return false;  // the rest goes at the next write notification
    case ReplyQueue::SendResult::kFailed:
      break;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Error on Send. Error: %d", output_.LastError());
  WriteSessionLog("%s", text);
  if (switches_.logErrors) LogEvent("ERRO", text);
  FinishSession();
  return false;
}

void CPOPSession::StartStream(MessageStream stream) {
  stream_.emplace(std::move(stream));
  state_ = POP_STATE_SENDING;
}

void CPOPSession::ContinueStream() {
  // The next piece goes behind what is queued, so short replies and the start
  // of a message leave in one send.
  streamPiece_.clear();
  bool more = stream_->Fill(streamPiece_, kStreamChunk);
  output_.AppendToTail(streamPiece_);
  if (more) return;
  if (stream_->Failed()) {
    // The message was cut: the connection closes after what was sent of it,
    // so that the client sees the transfer fail (and deletes nothing).
    WriteSessionLog("Error reading the mailbox of '%s'", userName_.c_str());
    stream_.reset();
    state_ = POP_STATE_TRANSACTION;
    maildrop_.reset();
    EndSession();
    return;
  }
  WriteSessionLog("Attach End");
  WriteSessionLog("File Done");
  stream_.reset();
  state_ = POP_STATE_TRANSACTION;
}

// ---- the pump ----------------------------------------------------------------------

void CPOPSession::Pump() {
  if (pumping_ || end_.Finished()) return;
  pumping_ = true;
  while (!end_.Finished()) {
    if (stream_ && output_.PendingBytes() < kStreamChunk) ContinueStream();
    if (!FlushOutput()) break;
    if (stream_) continue;
    if (output_.Closing()) {
      FinishSession();
      break;
    }
    if (loginDelay_.Pending()) {
      // The pump goes on once the held reply is sent. Reading goes on
      // meanwhile, so that a client that hangs up is noticed at once and
      // leaves its turn; its lines wait, within a small bound.
      HoldInput();
      break;
    }
    ReceivedLine line;
    if (input_.Next(line)) {
      if (line.overflow) {
        SendReply("-ERR Buffer overflow\r\n");
      } else {
        ProcessLine(line.text);
      }
      continue;
    }
    if (peerClosed_) {
      FinishSession();
      break;
    }
    if (!ReadInput()) break;
  }
  pumping_ = false;
}

bool CPOPSession::ReadInput() {
  switch (input_.ReceiveFrom(*this, kReceiveBufferSize - 1)) {
    case LineReader::ReceiveResult::kReceived:
      return true;
    case LineReader::ReceiveResult::kPeerClosed:
      peerClosed_ = true;
      return true;  // the pump ends the session once the lines already read are run
    case LineReader::ReceiveResult::kFailed:
      FinishSession();
      return false;
    case LineReader::ReceiveResult::kWouldBlock:
      break;
  }
  return false;
}

void CPOPSession::HoldInput() {
  if (!HoldInputWhileAnswerWaits(input_)) FinishSession();
}

void CPOPSession::OnSend(int /*errorCode*/) { Pump(); }

void CPOPSession::OnReceive(int /*errorCode*/) { Pump(); }

void CPOPSession::OnClose(int errorCode) {
  // A client gone while its password's answer waits for its turn reads no
  // answer: the session ends rather than take a turn from the address's others.
  if (errorCode != 0 || loginDelay_.Pending()) {
    FinishSession();
    return;
  }
  // Lines the peer sent before closing (a QUIT, say) still run.
  peerClosed_ = true;
  Pump();
}

// ---- start and end -----------------------------------------------------------------

void CPOPSession::GreetPeer() {
  firstSend_ = false;
  unsigned port = 0;
  if (!GetPeerName(peerAddress_, port)) {
    if (switches_.logErrors) LogEvent("ERRO", "Error getting Peer Name");
  } else {
    int error = LookUpHostName(peerAddress_, peerHost_);
    if (error != 0) {
      peerHost_ = peerAddress_;
      if (error != kWsaNoData) {
        char text[64];
        std::snprintf(text, sizeof text, "Error in gethostbyaddr. %d", error);
        WriteSessionLog("%s", text);
        if (switches_.logErrors) LogEvent("ERRO", text);
      }
    }
  }
  events_.SetPeer(peerHost_, peerAddress_);
  if (switches_.logConnect) LogEvent("CONN");
  frame_.NotifyClientAdded(CurrentThreadHandle(), -1);
}

void CPOPSession::ForceEnd(const std::string& reply) {
  MarkForced();
  const bool midMessage = stream_.has_value();
  if (midMessage) {
    // What was sent of the message lacks its final dot: the client sees it cut.
    stream_.reset();
    state_ = POP_STATE_TRANSACTION;
  }
  maildrop_.reset();  // the marks go with it, unapplied
  if (!reply.empty() && !midMessage) SendReply("%s", reply.c_str());
  FinishSession();
}

void CPOPSession::EndSession() {
  output_.CloseWhenDrained();
  if (!pumping_) FlushOutsidePump();
}

void CPOPSession::FinishSession() {
  // An answer still waiting for its turn is not sent: it leaves the queues.
  loginDelay_.Cancel();
  if (!end_.Finish(*this, output_)) return;
  WriteSessionLog("User '%s' has disconnected.", userName_.c_str());
}

void CPOPSession::LogEvent(const char* action, const std::string& info) { events_.Write(action, info); }

}  // namespace ostrane
