#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrane::testing {

// What the peer does at one point of the dialogue: a reply (one or more lines
// without the final CR LF), or one of the markers below.
inline constexpr const char* kSilent = "";          // answers nothing and keeps the connection
inline constexpr const char* kClose = "<close>";    // closes the connection
inline constexpr const char* kStall = "<stall>";    // after the DATA reply: stops reading altogether

struct SmtpScript {
  std::string greeting = "220 peer.test ESMTP";
  // The reply to a command line (default: 250 for most, 354 for DATA, 221 for QUIT).
  std::function<std::string(const std::string& command)> reply;
  // The reply to the message ending in "."; "" stays silent, kClose closes.
  std::string afterData = "250 Message queued";
  // After the reply to DATA: kStall stops reading (the body then fills the socket buffers).
  std::string duringData;
};

// The standard replies, with one command answered otherwise: the first
// command line that begins with `prefix` gets `answer`.
std::function<std::string(const std::string&)> ReplyTo(std::string prefix, std::string answer);

struct SmtpTranscript {
  std::vector<std::string> commands;  // command lines as received, without CR LF
  std::string data;                   // the message bytes as received, the final ".\r\n" included
  bool dataComplete = false;
};

// An SMTP peer on its own thread, serving one connection after the other as
// its script says and recording each one.
class ScriptedSmtpPeer {
 public:
  ScriptedSmtpPeer(const std::string& address, unsigned port, SmtpScript script, int receiveBuffer = 0);
  ~ScriptedSmtpPeer();
  ScriptedSmtpPeer(const ScriptedSmtpPeer&) = delete;
  ScriptedSmtpPeer& operator=(const ScriptedSmtpPeer&) = delete;

  void SetScript(SmtpScript script);
  std::vector<SmtpTranscript> Sessions() const;
  // Sessions whose message was received whole.
  int Messages() const;

 private:
  void Serve();
  void Converse(int connection);
  bool ReadMore(int connection, std::string& buffer, bool& stopped) const;
  SmtpTranscript& Current();

  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  SmtpScript script_;
  std::vector<SmtpTranscript> sessions_;
  std::thread thread_;
};

}  // namespace ostrane::testing
