#pragma once

// The SMTP server's outgoing queue: the fresh queue (".QUE" files) and the
// delayed queue (".EUQ" files) of the queue directory, each worked through by
// its own run, one message and one recipient at a time, each recipient handed
// to a new delivering client (CMailCarrier).
//
// Each recipient's final answer (delivered, or failed for good with its notice
// written) is recorded at once by rewriting the file's recipients line without
// it, so a restart after a crash serves only recipients still without one.
//
// A message is done when every recipient's delivery has ended. Its recipients
// that failed for now go into the delayed file of the same number (the fresh
// file is then removed); without such recipients the file is removed. A
// delayed file is tried again at each retry, only for its recipients that
// still fail for now: it is rewritten without the ones delivered or failed for
// good, and removed when none is left. A message that still has recipients
// failing for now when it has been queued longer than
// RelaySettings::undeliveredAfter is given up with one notice to its sender.
//
// The main window owns the queue on its thread's loop and calls RebuildQueues
// at start, DeliverOutgoing on its sweep timer and DeliverOutgoingDelay on its
// retry timer (Settings().RetryInterval()). Everything runs on that thread
// except AppendFresh, which session threads call when they queue a message.

#include "platform/loop/EventLoop.h"
#include "smtp/queue/QueueFile.h"
#include "smtp/relay/MailCarrier.h"
#include "smtp/relay/RelaySettings.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ostrane {

class COutgoingQueue {
 public:
  // `loop` is the calling thread's loop, on which the deliveries run.
  COutgoingQueue(RelaySettings settings, EventLoop& loop);
  ~COutgoingQueue();
  COutgoingQueue(const COutgoingQueue&) = delete;
  COutgoingQueue& operator=(const COutgoingQueue&) = delete;

  // Refills both lists from the queue directory: the fresh list, then the
  // delayed list, each in ascending number order. Removes the temporary files
  // (".PMT") of delayed files whose build was cut short, and the pending
  // copies (".PND") of messages a stopped run never acknowledged: called at
  // start only, before any session runs.
  void RebuildQueues();
  // Refills one list (kFresh or kDelayed). A fresh file whose delayed file
  // already exists is a leftover of an interrupted hand-over and is removed.
  void RebuildQueues(QueueFileKind kind);

  // Starts the fresh run when it is idle and the fresh list is not empty.
  void DeliverOutgoing();
  // Starts the delayed run likewise.
  void DeliverOutgoingDelay();

  // Adds a new fresh queue number; any thread.
  void AppendFresh(std::uint32_t number);

  bool DeliveringFresh() const { return que_.busy; }
  bool DeliveringDelayed() const { return euq_.busy; }
  std::vector<std::uint32_t> FreshList() const;
  std::vector<std::uint32_t> DelayedList() const;
  const RelaySettings& Settings() const { return settings_; }

 private:
  struct Run {
    explicit Run(QueueFileKind k) : kind(k) {}
    const QueueFileKind kind;
    std::deque<std::uint32_t> numbers;  // guarded by listMutex_
    bool busy = false;
    std::uint32_t number = 0;  // the message being delivered: the first number of the list
    std::string path;
    bool unreadable = false;
    std::int64_t queuedAt = 0;  // when the message was queued (the file's modification time), 0: unknown
    std::string bindAddress;
    std::string sender;
    std::vector<std::string> recipients;
    std::size_t nextRecipient = 0;
    std::vector<std::string> delayed;  // recipients of this message that failed for now
    // Domains the name server gave no answer for in this pass (lower case):
    // their other recipients fail for now without asking it again.
    std::set<std::string> silentDomains;
    // Messages of this pass not yet finished: a pass is the messages listed
    // when it began. Mail appended meanwhile starts the next pass, so a busy
    // run that keeps getting mail still asks the name server again.
    std::size_t passLeft = 0;
    std::unique_ptr<CMailCarrier> carrier;
  };

  void SendMail();
  void SendMailDelay();
  void BuildQueRcptList();
  void BuildEuqRcptList();
  void NextRcptUser();
  void NextRcptUserDelay();
  // Finish the current message; true when the next one of the list was loaded.
  bool DeliverNextMsg();
  bool DeliverNextMsgDelay();
  bool BuildEuq();
  void RecordFinalAnswer(Run& run);
  // True when the message was given up (its sender told, its file removed).
  bool GiveUpIfExpired(Run& run);

  void StartRun(Run& run);
  // Forgets the silent domains and counts the messages listed now as the pass.
  void StartPass(Run& run);
  bool LoadFirstMessage(Run& run);
  void BuildRcptList(Run& run);
  void NextRecipient(Run& run);
  void TakeCarrierOutcome(Run& run);
  void StartCarrier(Run& run);
  bool PopAndLoadNext(Run& run);
  void ClearMessage(Run& run);
  void RemoveFile(const std::string& path);
  void Log(const std::string& text) const;  // debug mode only

  RelaySettings settings_;
  EventLoop& loop_;
  mutable std::mutex listMutex_;
  Run que_{QueueFileKind::kFresh};
  Run euq_{QueueFileKind::kDelayed};
  std::vector<std::uint32_t> carryOver_;  // delayed numbers to try at the next retry
};

}  // namespace ostrane
