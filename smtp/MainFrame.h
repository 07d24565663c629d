#pragma once

// The SMTP server's hidden main window: at creation it opens the shared
// database, requires the [Domain], [Admin] and [System] rows, reads the queue
// settings and the version, starts the listener and its two timers (the sweep,
// which also hands fresh queue files to delivery, and the delayed-queue retry).

#include "serverhost/ServerFrame.h"
#include "records/EventLogWriter.h"
#include "smtp/AutoReplyMemory.h"
#include "smtp/MailBox.h"
#include "smtp/relay/OutgoingQueue.h"
#include "smtp/resolver/DnsCache.h"
#include "smtp/SpoolRecycler.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrane {

class CMainFrame : public CServerFrame {
 public:
  static constexpr unsigned TIMER_RETRY_QUEUE = 150;
  static constexpr char kConnectString[] = "DSN=Ostrane;UID=admin;PWD=;";

  CMainFrame(const ServerProfile& profile, bool debugMode);
  ~CMainFrame() override;

  using CServerFrame::NotifyClientAdded;
  // WM_SMTP_SESSION_OPENED for a new session: its thread handle and the peer's
  // address (posted as inet_addr gives it, in network byte order).
  void NotifyClientAdded(unsigned threadHandle, const std::string& peerAddress) const;

  // Read at creation, constant afterwards (sessions read them from their threads).
  const std::string& Version() const { return version_; }
  const std::string& NameServer() const { return nameServer_; }
  const std::string& QueueDirectory() const { return queueDir_; }
  // Minutes between runs of the delayed queue; never less than 1.
  long RetryMinutes() const { return checkQue_; }
  // [System].[Host]: the domain the server's own notices come from.
  const std::string& MailHost() const { return mailHost_; }

  // ---- callable from any thread -----------------------------------------------------
  // Adds a new queue file to the fresh queue (session threads, after queueing a
  // message); the next sweep hands it to delivery.
  void AppendFresh(std::uint32_t number);
  // The outgoing queue; null until the start-up checks have passed.
  COutgoingQueue* Outgoing() { return outgoing_.get(); }
  // The writer of the server's event rows.
  EventLogWriter& EventLog() { return eventLog_; }
  // Name-server answers the sessions' recipient lookups share.
  DnsCache& DnsAnswers() { return dnsAnswers_; }
  // Empty spool files the sessions hand on to each other.
  SpoolRecycler& Spools() { return spools_; }
  // The senders the auto-responders answered lately (a file of the queue directory).
  AutoReplyMemory& AutoReplies() { return *autoReplies_; }
  // Set once the server begins to stop: a session's wait for a busy mailbox
  // ends then, so that its message is refused before the process ends.
  const std::atomic<bool>& StopRequested() const { return stopRequested_; }
  // A descriptor that becomes readable (and stays so) once the server begins
  // to stop: a session's wait for the name server polls it and ends then.
  // -1 when none could be made (the waits then end at their time-outs).
  int StopSignal() const { return stopSignal_; }

 protected:
  bool OnCreate() override;
  CSessionListener& Listener() override { return mailBox_; }
  void OnTimer(unsigned timerId) override;
  void OnSweep() override;
  void OnClose() override;
  void BeforeTerminate() override {
    spools_.Close();
    eventLog_.Drain(EventLogWriter::kShutdownDrain);
  }

 private:
  // The start-up checks; false after showing what is missing.
  bool RequireDomains();
  bool LoadAdminSettings();
  bool LoadSystemSettings();

  // The outgoing queue: rebuilt from the queue directory at start, fresh files
  // delivered at each sweep, delayed ones retried on their timer.
  void RebuildQueues();

  EventLogWriter eventLog_;
  DnsCache dnsAnswers_;
  SpoolRecycler spools_;
  CMailBox mailBox_;
  std::unique_ptr<COutgoingQueue> outgoing_;
  std::unique_ptr<AutoReplyMemory> autoReplies_;
  std::atomic<bool> stopRequested_{false};
  int stopSignal_ = -1;  // an eventfd, written once at the stop
  std::string queueDir_;
  std::vector<std::string> spoolDirs_;  // the domains' directories
  long checkQue_ = 1;
  std::chrono::seconds undeliveredAfter_{0};  // 0: queued mail never expires
  std::string version_;
  std::string nameServer_;
  std::string mailHost_;
};

}  // namespace ostrane
