#include "smtp/relay/OutgoingQueue.h"

#include "smtp/address/MailAddress.h"
#include "smtp/queue/DelayedQueueFile.h"
#include "smtp/queue/QueueFileWriter.h"
#include "mailstore/MailFileReader.h"
#include "platform/loop/Clock.h"
#include "smtp/relay/FailureNotice.h"
#include "smtp/resolver/Resolver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrane {
namespace {

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A recipient's domain as the name server is asked for it, in lower case.
std::string LowerDomain(const std::string& recipient) {
  std::string domain = CResolver::DomainOf(recipient);
  std::transform(domain.begin(), domain.end(), domain.begin(), [](unsigned char c) { return std::tolower(c); });
  return domain;
}

// "5 days", "1 hour": a number of seconds in whole days, else in hours.
std::string DurationText(std::int64_t seconds) {
  constexpr std::int64_t kHour = 3600;
  constexpr std::int64_t kDay = 24 * kHour;
  const bool days = seconds % kDay == 0;
  const std::int64_t count = days ? seconds / kDay : (seconds + kHour - 1) / kHour;
  return std::to_string(count) + (days ? " day" : " hour") + (count == 1 ? "" : "s");
}

}  // namespace

COutgoingQueue::COutgoingQueue(RelaySettings settings, EventLoop& loop) : settings_(std::move(settings)), loop_(loop) {}

COutgoingQueue::~COutgoingQueue() = default;

void COutgoingQueue::Log(const std::string& text) const {
  if (settings_.debug) settings_.FrameLog(text);
}

void COutgoingQueue::RebuildQueues() {
  // A delayed file is built as ".PMT" and renamed when complete: one found now
  // is what a build cut short (a crash) left, and nothing ever reads it.
  std::vector<std::uint32_t> unfinished;
  QueueFile::List(settings_.queueDir, QueueFileKind::kTemporary, unfinished);
  for (std::uint32_t number : unfinished) {
    RemoveFile(QueueFile::PathFor(settings_.queueDir, number, QueueFileKind::kTemporary));
  }
  // Copies of messages whose sessions ended before their answer: their
  // senders were not told the message was taken, and send it again.
  RemovePendingFiles(settings_.queueDir);
  RebuildQueues(QueueFileKind::kFresh);
  RebuildQueues(QueueFileKind::kDelayed);
}

void COutgoingQueue::RebuildQueues(QueueFileKind kind) {
  const bool fresh = kind == QueueFileKind::kFresh;
  Log("Rebuilding Que/Euq. Type: " + std::to_string(fresh ? 1 : 0));
  Run& run = fresh ? que_ : euq_;
  if (run.busy) return;  // its list is being worked through
  std::vector<std::uint32_t> found;
  QueueFile::List(settings_.queueDir, kind, found);
  std::deque<std::uint32_t> numbers;
  for (std::uint32_t number : found) {
    Log("Converting File String");
    // A fresh file is removed only after its delayed file was written: both
    // present means the hand-over was cut short, and the delayed file holds
    // what is left to do.
    if (fresh && Exists(QueueFile::PathFor(settings_.queueDir, number, QueueFileKind::kDelayed))) {
      RemoveFile(QueueFile::PathFor(settings_.queueDir, number, QueueFileKind::kFresh));
      continue;
    }
    numbers.push_back(number);
  }
  std::lock_guard<std::mutex> lock(listMutex_);
  run.numbers = std::move(numbers);
  if (!fresh) carryOver_.clear();
}

void COutgoingQueue::AppendFresh(std::uint32_t number) {
  std::lock_guard<std::mutex> lock(listMutex_);
  que_.numbers.push_back(number);
}

std::vector<std::uint32_t> COutgoingQueue::FreshList() const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return {que_.numbers.begin(), que_.numbers.end()};
}

std::vector<std::uint32_t> COutgoingQueue::DelayedList() const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return {euq_.numbers.begin(), euq_.numbers.end()};
}

void COutgoingQueue::DeliverOutgoing() {
  std::size_t size = 0;
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    size = que_.numbers.size();
  }
  Log("Delivering outgoing. QUE size: " + std::to_string(size));
  if (que_.busy || size == 0) return;
  que_.busy = true;
  SendMail();
}

void COutgoingQueue::DeliverOutgoingDelay() {
  std::size_t size = 0;
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    size = euq_.numbers.size();
  }
  Log("Delivering outgoing. EUQ size: " + std::to_string(size));
  if (euq_.busy || size == 0) return;
  euq_.busy = true;
  SendMailDelay();
}

void COutgoingQueue::SendMail() {
  Log("Entered SendMail");
  StartRun(que_);
}

void COutgoingQueue::SendMailDelay() {
  Log("Entered SendMailDelay");
  StartRun(euq_);
}

void COutgoingQueue::StartRun(Run& run) {
  StartPass(run);
  if (!LoadFirstMessage(run)) {
    run.busy = false;
    return;
  }
  NextRecipient(run);
}

void COutgoingQueue::StartPass(Run& run) {
  run.silentDomains.clear();  // a new pass asks the name server again
  std::lock_guard<std::mutex> lock(listMutex_);
  run.passLeft = run.numbers.size();
}

bool COutgoingQueue::LoadFirstMessage(Run& run) {
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    if (run.numbers.empty()) return false;
    run.number = run.numbers.front();
  }
  run.path = QueueFile::PathFor(settings_.queueDir, run.number, run.kind);
  if (run.kind == QueueFileKind::kFresh) {
    BuildQueRcptList();
  } else {
    BuildEuqRcptList();
  }
  return true;
}

void COutgoingQueue::BuildQueRcptList() {
  Log("Building QUE Rcpt List");
  BuildRcptList(que_);
  Log("QUE Rcpt List Built");
}

void COutgoingQueue::BuildEuqRcptList() {
  Log("Building EUQ Rcpt List");
  BuildRcptList(euq_);
  Log("EUQ Rcpt List Built");
}

// Line 1 names the local address to send from, line 2 is the sender, line 3
// the recipients; each is read whole, whatever its length.
void COutgoingQueue::BuildRcptList(Run& run) {
  ClearMessage(run);
  MailFileReader reader;
  if (!reader.Open(run.path)) {
    run.unreadable = true;
    return;
  }
  std::string line;
  if (reader.ReadLine(line, MailFileReader::kWholeLine)) run.bindAddress = CMailCarrier::ReceivingAddress(line);
  if (reader.ReadLine(line, MailFileReader::kWholeLine)) run.sender = WithoutLineEnd(line);
  if (reader.ReadLine(line, MailFileReader::kWholeLine)) run.recipients = SplitAddressList(line);
  run.unreadable = reader.Failed();
  struct stat info {};
  if (::stat(run.path.c_str(), &info) == 0) run.queuedAt = static_cast<std::int64_t>(info.st_mtime);
}

void COutgoingQueue::ClearMessage(Run& run) {
  const bool fresh = run.kind == QueueFileKind::kFresh;
  Log(fresh ? "Cleaning RCPT list" : "Cleaning delay RCPT list");
  run.recipients.clear();
  run.delayed.clear();
  run.nextRecipient = 0;
  run.sender.clear();
  run.bindAddress.clear();
  run.unreadable = false;
  run.queuedAt = 0;
  Log(fresh ? "RCPT list cleaned" : "Delay RCPT list cleaned.");
}

void COutgoingQueue::NextRcptUser() {
  Log("Entering NextRcptUser");
  NextRecipient(que_);
}

void COutgoingQueue::NextRcptUserDelay() {
  Log("Entering NextRcptUserDelay");
  NextRecipient(euq_);
}

// Called when a delivery has ended (from the carrier's posted notification)
// and when a message was loaded. Messages without recipients left are
// finished in this loop, not by recursion.
void COutgoingQueue::NextRecipient(Run& run) {
  for (;;) {
    TakeCarrierOutcome(run);
    if (run.nextRecipient < run.recipients.size()) {
      StartCarrier(run);
      return;
    }
    const bool another = run.kind == QueueFileKind::kFresh ? DeliverNextMsg() : DeliverNextMsgDelay();
    if (!another) return;
  }
}

void COutgoingQueue::TakeCarrierOutcome(Run& run) {
  if (!run.carrier) return;
  const CMailCarrier::Outcome outcome = run.carrier->Result();
  // A delivery that ended without a result is kept like a failure for now:
  // retrying is safer than losing the message.
  if (outcome == CMailCarrier::Outcome::kFailedForNow || outcome == CMailCarrier::Outcome::kPending) {
    run.delayed.push_back(run.carrier->Recipient());
  }
  if (run.carrier->NameServerFailed()) run.silentDomains.insert(LowerDomain(run.carrier->Recipient()));
  run.carrier.reset();
}

void COutgoingQueue::StartCarrier(Run& run) {
  const std::string recipient = run.recipients[run.nextRecipient++];
  const bool fresh = run.kind == QueueFileKind::kFresh;
  CMailCarrier::Callbacks callbacks;
  callbacks.ended = [this, fresh] {
    if (fresh) {
      NextRcptUser();
    } else {
      NextRcptUserDelay();
    }
  };
  callbacks.noticeQueued = [this](std::uint32_t number) { AppendFresh(number); };
  callbacks.answered = [this, &run] { RecordFinalAnswer(run); };
  run.carrier = std::make_unique<CMailCarrier>(settings_, fresh ? CMailCarrier::Mode::kQue : CMailCarrier::Mode::kEuq,
                                               loop_, std::move(callbacks));
  run.carrier->CreateSocket(run.bindAddress);
  run.carrier->StartDelivery(recipient, run.sender, run.path, run.silentDomains.count(LowerDomain(recipient)) != 0);
}

// The recipient being served has its final answer: the queue file keeps only
// the recipients without one (those that failed for now and those not yet
// tried), so that a restart after a crash serves no recipient twice. With none
// left the file goes at once; the message's end then finds nothing to remove.
void COutgoingQueue::RecordFinalAnswer(Run& run) {
  std::vector<std::string> remaining = run.delayed;
  remaining.insert(remaining.end(), run.recipients.begin() + static_cast<std::ptrdiff_t>(run.nextRecipient),
                   run.recipients.end());
  if (remaining.empty()) {
    RemoveFile(run.path);
    return;
  }
  const QueueStatus status = RewriteRecipients(settings_.queueDir, run.number, run.kind, remaining);
  if (!status.ok()) settings_.FrameLog(std::string("Copy Error: ") + std::strerror(status.sysError));
}

bool COutgoingQueue::DeliverNextMsg() {
  Log("Entering DeliverNextMsg");
  if (!que_.unreadable) {
    if (que_.delayed.empty()) {
      RemoveFile(que_.path);
    } else if (GiveUpIfExpired(que_)) {
      // told and removed
    } else if (BuildEuq()) {
      settings_.FrameLog("Adding info to EUQ Array");
      {
        std::lock_guard<std::mutex> lock(listMutex_);
        euq_.numbers.push_back(que_.number);
      }
      RemoveFile(que_.path);
    }
    // A fresh file that could not be turned into a delayed one stays, and
    // comes back at the next start.
  }
  Log("Leaving DeliverNextMsg");
  return PopAndLoadNext(que_);
}

bool COutgoingQueue::BuildEuq() {
  Log("Building EUQ");
  const QueueStatus status = BuildEuqFile(settings_.queueDir, que_.number, QueueFileKind::kFresh, que_.delayed);
  if (!status.ok()) settings_.FrameLog(std::string("Copy Error: ") + std::strerror(status.sysError));
  Log("EUQ Build");
  que_.delayed.clear();
  return status.ok();
}

bool COutgoingQueue::DeliverNextMsgDelay() {
  Log("Entering DeliverNextMsgDelay");
  if (!euq_.unreadable) {
    if (euq_.delayed.empty()) {
      RemoveFile(euq_.path);
    } else if (GiveUpIfExpired(euq_)) {
      // told and removed
    } else {
      // Keep only the recipients that still fail, so that none is sent the
      // message twice. Unchanged, the file stays as it is.
      if (euq_.delayed != euq_.recipients) {
        const QueueStatus status =
            BuildEuqFile(settings_.queueDir, euq_.number, QueueFileKind::kDelayed, euq_.delayed);
        if (!status.ok()) settings_.FrameLog(std::string("Copy Error: ") + std::strerror(status.sysError));
      }
      carryOver_.push_back(euq_.number);
    }
  }
  Log("Leaving DeliverNextMsgDelay");
  return PopAndLoadNext(euq_);
}

// A message whose recipients still fail for now after the undelivered time
// (counted from when it was queued) is given up: its sender gets one notice
// naming them all, as for a failure for good, and the file goes. Should the
// notice not be written, the message stays to be tried (and given up) again.
bool COutgoingQueue::GiveUpIfExpired(Run& run) {
  const std::int64_t limit = settings_.undeliveredAfter.count();
  if (limit <= 0 || run.queuedAt <= 0) return false;
  if (static_cast<std::int64_t>(Clock::Get().Time()) - run.queuedAt < limit) return false;
  std::string recipients;
  for (const std::string& recipient : run.delayed) recipients += (recipients.empty() ? "" : ", ") + recipient;
  settings_.FrameLog("Giving up " + QueueFile::Name(run.number, run.kind) + " for " + recipients);
  // A sender line that is not one address (a file from an older server) is not told.
  if (!IsEmptySender(run.sender) && !IsMailDaemon(run.sender) && IsOneAddress(run.sender)) {
    DeliveryFailure failure;
    failure.sender = run.sender;
    failure.recipient = recipients;
    failure.line = "911 The message could not be delivered within " + DurationText(limit) + ".\r\n";
    NoticeOptions options;
    options.mailHost = settings_.mailHost;
    options.date = static_cast<std::time_t>(Clock::Get().Time());
    const QueueNumberResult notice = WriteFailureNotice(settings_.queueDir, run.path, failure, options);
    if (!notice.status.ok()) {
      settings_.FrameLog(std::string("Could not queue the notice: ") + std::strerror(notice.status.sysError));
      return false;
    }
    AppendFresh(notice.number);
  }
  RemoveFile(run.path);
  run.delayed.clear();
  return true;
}

bool COutgoingQueue::PopAndLoadNext(Run& run) {
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    if (!run.numbers.empty()) run.numbers.pop_front();
  }
  if (run.passLeft > 0) --run.passLeft;
  if (run.passLeft == 0) StartPass(run);
  ClearMessage(run);
  if (LoadFirstMessage(run)) return true;
  if (run.kind == QueueFileKind::kDelayed) {
    std::lock_guard<std::mutex> lock(listMutex_);
    run.numbers.insert(run.numbers.end(), carryOver_.begin(), carryOver_.end());
    carryOver_.clear();
  }
  run.busy = false;
  return false;
}

void COutgoingQueue::RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    settings_.FrameLog("Cannot remove " + path + ": " + std::strerror(errno));
  }
}

}  // namespace ostrane
