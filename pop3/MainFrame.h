#pragma once

// The POP3 server's hidden main window: at creation it opens the shared
// database, requires [Domain] rows, checks that the account tables open, takes
// the host name and the version for the greeting, starts the listener on port
// 110 and the sweep timer. A failed check leaves the window running without
// listener or timer, its message the only sign.

#include "pop3/POPBox.h"
#include "pop3/PopMaildrop.h"
#include "records/EventLogWriter.h"
#include "serverhost/ServerFrame.h"

#include <string>

namespace ostrane {

class CMainFrame : public CServerFrame {
 public:
  static constexpr char kConnectString[] = "DSN=Ostrane;UID=admin;PWD=;";
  static constexpr char kDefaultHostName[] = "VynComputer";

  // `waits`: how long sessions wait for a mailbox held by a writer.
  CMainFrame(const ServerProfile& profile, bool debugMode, const MaildropWaits& waits = {});
  ~CMainFrame() override;

  // Read at creation, constant afterwards (sessions read them from their threads).
  const std::string& HostName() const { return hostName_; }
  const std::string& Version() const { return version_; }
  const MaildropWaits& Waits() const { return waits_; }
  CPOPBox& Box() { return popBox_; }
  // The sessions' event rows, written on the writer's own thread.
  EventLogWriter& EventLog() { return eventLog_; }

 protected:
  bool OnCreate() override;
  CSessionListener& Listener() override { return popBox_; }
  void BeforeTerminate() override { eventLog_.Drain(EventLogWriter::kShutdownDrain); }

 private:
  // The start-up checks; false after showing what is wrong.
  bool RequireDomains();
  bool OpenAccountTables();

  EventLogWriter eventLog_;  // before the listener: sessions hand it rows until they end
  CPOPBox popBox_;
  std::string hostName_;
  std::string version_;
  MaildropWaits waits_;
};

}  // namespace ostrane
