#pragma once

// The SMTP server's listener: it listens on the port of the [Ports] row named
// "SMTP" (25 without one), takes the six logging switches from [System], and
// runs each accepted connection as a CMailSession on its own thread, telling
// the console about it.

#include "serverhost/SessionListener.h"
#include "smtp/SmtpSwitches.h"

#include <optional>
#include <string>

namespace ostrane {

class CMainFrame;

class CMailBox : public CSessionListener {
 public:
  static constexpr unsigned kDefaultPort = 25;

  explicit CMailBox(CMainFrame& frame);

  // True when listening. Failures show their message; the server runs on without a listener.
  bool StartListening();
  const SmtpSwitches& Switches() const { return switches_; }

 protected:
  CSessionThread::SessionFactory MakeSessionFactory() override;
  void OnSessionStarted(unsigned threadHandle, const std::string& peerAddress) override;

 private:
  // The port, or nothing after showing why there is none.
  std::optional<unsigned> ReadPort();
  bool ReadSwitches();

  CMainFrame& frame_;
  SmtpSwitches switches_;
};

}  // namespace ostrane
