/*
 * The SMTP server's frame. OnCreate opens the database and reads the domain, admin and system rows
 * into fields. It then clears leftover spools and rebuilds the outgoing queue from the queue
 * directory before it starts the listener, so a session thread calling AppendFresh finds the queue
 * already built. Once running, two timers drive delivery: the sweep delivers fresh queue files,
 * and TIMER_RETRY_QUEUE retries delayed ones every checkQue_ minutes. OnClose sets stopRequested_
 * and writes stopSignal_ so that waiting sessions end.
 */
#include "smtp/MainFrame.h"

#include "records/DBException.h"
#include "records/Domains.h"
#include "records/OsAdminProps.h"
#include "records/OsMailProps.h"
#include "serverhost/ServerVersion.h"
#include "serverhost/TraceLog.h"
#include "smtp/SpoolCleanup.h"
#include "mailstore/MailboxFile.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ostrane {

// The eventfd starts at 0 and never blocks; if it cannot be made, stopSignal_ stays -1 and OnClose
// and the destructor skip it.
CMainFrame::CMainFrame(const ServerProfile& profile, bool debugMode)
    : CServerFrame(profile, debugMode), mailBox_(*this), stopSignal_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CMainFrame::~CMainFrame() {
  if (stopSignal_ >= 0) ::close(stopSignal_);
}

// The flag is set before the signal is written: a session whose wait the
// signal ended finds the flag set.
void CMainFrame::OnClose() {
  stopRequested_.store(true);
  if (stopSignal_ >= 0) {
    const std::uint64_t stop = 1;
    (void)!::write(stopSignal_, &stop, sizeof stop);
  }
  // The base close runs only after the flag and the signal are set.
  CServerFrame::OnClose();
}

// Every failed check shows why and ends the server.
bool CMainFrame::OnCreate() {
  FrameLog("Creating Msg Window");
  try {
    Database().Open(kConnectString);
  } catch (const CDBException& e) {
    ShowDatabaseError(e.m_strError);
    return false;
  }
  // The checks short-circuit in order, so with no domain row the admin and system rows are never
  // read.
  if (!RequireDomains() || !LoadAdminSettings() || !LoadSystemSettings()) return false;

  // This needs spoolDirs_ from RequireDomains and queueDir_ from LoadAdminSettings, so it must
  // follow the checks.
  RemoveLeftoverSpools(spoolDirs_, queueDir_);
  autoReplies_ = std::make_unique<AutoReplyMemory>(WithoutTrailingSeparators(queueDir_) + "/AUTOREPL.DAT");
  RebuildQueues();
  version_ = GetServerVersion(Profile().versionFile);
  if (!mailBox_.StartListening()) return false;

  StartSweepTimer();
  // checkQue_ is at least 1, so an admin value of 0 still gives a one-minute interval.
  SetTimer(TIMER_RETRY_QUEUE, std::chrono::minutes(checkQue_));
  return true;
}

// Also notes every domain's directory, where the sessions keep their spool files.
bool CMainFrame::RequireDomains() {
  return ReadRequiredRow<CDomains>({"ID", "Dir"}, "No domains specified. Please add your domain in the Vyn admin tool",
                                   [this](CDomains& domains) {
                                     // Every domain row's directory is collected, duplicates
                                     // included.
                                     for (; !domains.IsEOF(); domains.MoveNext()) spoolDirs_.push_back(domains.m_Dir);
                                   });
}

bool CMainFrame::LoadAdminSettings() {
  return ReadRequiredRow<OsAdminProps>(
      {"CheckQue", "QueDir", "UndeliveredTime", "UndeliveredType"},
      "Admin options not specified. Please add your admin in the Vyn admin tool.",
      [this](const OsAdminProps& admin) {
        queueDir_ = admin.m_QueDir;
        undeliveredAfter_ = RelaySettings::UndeliveredAfter(admin.m_UndeliveredTime, admin.m_UndeliveredType);
        // A retry interval of 0 or less would fire the timer without pause.
        checkQue_ = std::max(admin.m_CheckQue, 1L);
      });
}

bool CMainFrame::LoadSystemSettings() {
  return ReadRequiredRow<OsMailProps>(
      {"Host", "NameServer"}, "System properties not properly set! Please set them in the Vyn admin tool.",
      [this](const OsMailProps& system) {
        nameServer_ = system.m_NameServer;
        mailHost_ = system.m_Host;
      });
}

void CMainFrame::NotifyClientAdded(unsigned threadHandle, const std::string& peerAddress) const {
  // The peer's dotted text becomes a network-order value; text inet_addr cannot parse gives
  // INADDR_NONE.
  NotifyClientAdded(threadHandle, static_cast<LPARAM>(inet_addr(peerAddress.c_str())));
}


void CMainFrame::OnTimer(unsigned timerId) {
  if (timerId == TIMER_RETRY_QUEUE) {
    // The timer is stopped during the run and set again afterwards, so the next interval counts
    // from the end of the delayed delivery.
    KillTimer(TIMER_RETRY_QUEUE);
    if (outgoing_) outgoing_->DeliverOutgoingDelay();
    SetTimer(TIMER_RETRY_QUEUE, std::chrono::minutes(checkQue_));
    return;
  }
  CServerFrame::OnTimer(timerId);
}

void CMainFrame::OnSweep() {
  if (outgoing_) outgoing_->DeliverOutgoing();
}

void CMainFrame::AppendFresh(std::uint32_t number) {
  // Sessions exist only once the listener runs, which is after the queue was made.
  if (outgoing_) outgoing_->AppendFresh(number);
}

void CMainFrame::RebuildQueues() {
  RelaySettings settings;
  settings.queueDir = queueDir_;
  settings.retryMinutes = checkQue_;
  settings.nameServer = nameServer_;
  settings.mailHost = mailHost_;
  settings.undeliveredAfter = undeliveredAfter_;
  settings.debug = DebugMode();
  settings.frameLog = [](const std::string& text) { WriteFrameLog("%s", text.c_str()); };
  // The queue is given the event loop of the thread running OnCreate.
  outgoing_ = std::make_unique<COutgoingQueue>(std::move(settings), *EventLoop::Current());
  outgoing_->RebuildQueues();
}

}  // namespace ostrane
