#pragma once

// The delivering client: hands one queued message to one recipient's mail host.
//
// It asks the resolver for the recipient domain's mail hosts, connects to
// them in order (only a failed connection moves on to the next host), speaks
// the SMTP client dialogue, streams the message from the queue file, and on
// failure writes a notice to the sender as a new queue file and records
// whether the recipient failed for now or for good.
//
// Every delivery ends exactly once, whatever the path (delivered, an error
// reply, a failed connection, no mail host at all, a send error, a remote host
// that closes or stays silent too long): the socket is closed and the `ended`
// callback runs from a message posted to the loop, never inside StartDelivery
// or a socket notification, so the callback may delete the carrier.
//
// Lives on the thread of `loop` (the SMTP server's main thread); the DNS
// lookup runs on a thread of its own (HostLookup), so a silent name server
// holds only this delivery, never the loop.

#include "platform/loop/AsyncSocket.h"
#include "platform/loop/EventLoop.h"
#include "platform/loop/Message.h"
#include "smtp/relay/HostLookup.h"
#include "smtp/relay/MessageBodyReader.h"
#include "smtp/relay/RelaySettings.h"
#include "smtp/relay/ReplyLineReader.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrane {

class CMailCarrier : public CAsyncSocket, private MessageTarget {
 public:
  enum class Mode { kQue, kEuq };  // delivering a fresh or a delayed queue file
  enum class Outcome { kPending, kDelivered, kFailedForNow, kFailedForGood };

  struct Callbacks {
    std::function<void()> ended;                      // the delivery is over (posted, exactly once)
    std::function<void(std::uint32_t)> noticeQueued;  // a notice was written as this fresh queue number
    // The recipient has its final answer: the host took the message, or it
    // failed for good and its notice is written. Called at once (before the
    // QUIT of the dialogue), so the queue records it with the least delay; the
    // callback must not delete the carrier.
    std::function<void()> answered;
  };

  // Failure lines of the client's own for a remote host that closes the
  // connection, or stays silent, before the message was taken.
  static constexpr const char* kClosedLine =
      "901 The remote host closed the connection before the message was accepted.\r\n";
  static constexpr const char* kTimeoutLine = "901 The remote host did not answer in time.\r\n";
  static constexpr const char* kSendErrorLine = "901 Socket Error on Send. Need to Resync mail. Will try to send later";

  CMailCarrier(const RelaySettings& settings, Mode mode, EventLoop& loop, Callbacks callbacks);
  ~CMailCarrier() override;

  // Makes the connections from `bindAddress` (dotted; empty: any address).
  // False, after a message box, when no socket can be made from it; the
  // delivery then fails when it tries to connect.
  bool CreateSocket(const std::string& bindAddress);
  // Starts delivering the queue file `path` from `sender` to `recipient`:
  // the mail hosts are looked up, then connected to. With `nameServerSilent`
  // (the name server already gave no answer for this domain) nothing is asked
  // and the recipient fails for now at once. False when it failed at once;
  // either way `ended` follows.
  bool StartDelivery(const std::string& recipient, const std::string& sender, const std::string& path,
                     bool nameServerSilent = false);
  // True when the delivery failed because the name server gave no usable
  // answer (or was already known not to in this pass).
  bool NameServerFailed() const { return nameServerFailed_; }

  Outcome Result() const { return outcome_; }
  const std::string& Recipient() const { return recipient_; }

  // The dotted local address of a queue file's first line (the address the
  // message came in on, an unsigned decimal as inet_addr gives it); empty
  // (any address) when the line is not such a number.
  static std::string ReceivingAddress(const std::string& firstLine);

 protected:
  void OnConnect(int errorCode) override;
  void OnReceive(int errorCode) override;
  void OnSend(int errorCode) override;
  void OnClose(int errorCode) override;

 private:
  enum Step { kGreeting, kHelo, kMail, kRcpt, kData, kDataEnd, kQuit, kQuitAfterError };
  enum class Connection { kNone, kConnecting, kConnected };

  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

  void OnHostsFound(HostLookup::Answer answer);
  std::string NameServerFailureLine() const;
  bool OpenSocket(int& winsockError);
  void ConnectNextHost(std::string lastError);
  void HandleLine(const std::string& line);
  void SendCommand(const std::string& command, std::chrono::milliseconds wait);
  enum class SendResult { kAllSent, kBlocked, kFailed };
  // Sends what `outgoing_` holds; kFailed after a send error ended the delivery.
  SendResult SendPending(bool& progressed);
  void PumpBody();
  void OnTimeout();
  void Fail(const std::string& line, bool remoteReply);
  void Finish();
  void End();
  void Wait(std::chrono::milliseconds duration);
  void Trace(const std::string& text) const;

  const RelaySettings& settings_;
  const Mode mode_;
  EventLoop& loop_;
  Callbacks callbacks_;

  std::string recipient_;
  std::string sender_;
  std::string path_;
  std::string bindAddress_;

  std::unique_ptr<HostLookup> lookup_;  // while the mail hosts are looked up
  bool nameServerFailed_ = false;
  std::vector<std::string> hosts_;
  std::size_t nextHost_ = 0;
  Connection connection_ = Connection::kNone;
  Step step_ = kGreeting;
  bool remoteErrorPending_ = false;
  std::string remoteError_;
  std::string lastCommand_;
  bool dying_ = false;  // Fail ran
  bool ended_ = false;  // handed back
  Outcome outcome_ = Outcome::kPending;

  std::string outgoing_;  // bytes to send
  bool streaming_ = false;
  bool bodyDone_ = false;
  MessageBodyReader body_;
  ReplyLineReader replies_;
};

}  // namespace ostrane
