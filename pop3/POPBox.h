#pragma once

// The POP3 server's listener: it listens on TCP port 110, takes the five event
// switches from [System], and runs each accepted connection as a CPOPSession on
// its own thread. The sessions tell the console about themselves.

#include "pop3/PopSwitches.h"
#include "serverhost/SessionListener.h"

namespace ostrane {

class CMainFrame;

class CPOPBox : public CSessionListener {
 public:
  static constexpr unsigned kPort = 110;

  explicit CPOPBox(CMainFrame& frame);

  // True when listening with the switches read. Failures show their message.
  bool StartListening();
  const PopSwitches& Switches() const { return switches_; }

 protected:
  CSessionThread::SessionFactory MakeSessionFactory() override;

 private:
  bool ReadSwitches();

  CMainFrame& frame_;
  PopSwitches switches_;
};

}  // namespace ostrane
