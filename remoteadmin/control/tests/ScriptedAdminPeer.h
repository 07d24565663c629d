#pragma once

// A stand-in for dunmere on 127.0.0.1 port 998, for what the real server never
// does: split or LF-only lines, over-long replies, closing in the middle of a
// command, silence. It accepts one connection and runs the test's script on
// its own thread with blocking calls that give up after a few seconds.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrane::falkrin::testing {

class PeerConnection {
 public:
  explicit PeerConnection(int fd) : fd_(fd) {}

  void Send(const std::string& bytes);
  // The next line the control sent, without CR LF; "<closed>" when the
  // connection ended, "<none>" when nothing came within `timeout`.
  std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Sends the greeting, reads USER and PASS and accepts both as the full administrator.
  void LogIn();
  // Reads until the control closes the connection; false when it did not.
  bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  int fd_;
  std::string buffer_;
};

class ScriptedAdminPeer {
 public:
  using Script = std::function<void(PeerConnection&)>;

  explicit ScriptedAdminPeer(Script script);
  ~ScriptedAdminPeer();  // waits for the script to finish
  ScriptedAdminPeer(const ScriptedAdminPeer&) = delete;
  ScriptedAdminPeer& operator=(const ScriptedAdminPeer&) = delete;

  bool Listening() const { return listener_ >= 0; }
  // Every line the control sent, in order, without CR LF.
  std::vector<std::string> Received() const;

 private:
  friend class PeerConnection;
  void Record(const std::string& line);

  int listener_ = -1;
  Script script_;
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  std::thread thread_;
};

}  // namespace ostrane::falkrin::testing
