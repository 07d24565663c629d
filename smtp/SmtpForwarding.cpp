// Copies of a received message for forward targets, and automatic replies.
//
// Both are new queue files built from the session's spool or composed here.
// They are written under pending names before the message is answered and
// become queue work only once it is taken, so a copy that cannot be written
// refuses the message for now, and none is sent for a message refused or for
// one whose session ended before its answer (a stop, a crash). A copy whose target is a
// mailbox of this server goes straight into it; a target that is a forward
// account or an auto-responder of this server is served as a recipient of
// that account would be, through at most kMostForwardSteps forward accounts.

#include "smtp/MailSession.h"

#include "records/DBException.h"
#include "records/Domains.h"
#include "records/OsUserProps.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"
#include "serverhost/TraceLog.h"
#include "smtp/MainFrame.h"
#include "smtp/address/MailAddress.h"
#include "smtp/queue/QueueFile.h"
#include "smtp/queue/QueueFileWriter.h"
#include "smtp/relay/FailureNotice.h"
#include "mailstore/DomainDirectory.h"
#include "mailstore/MailFileReader.h"
#include "mailstore/MailboxAppend.h"
#include "mailstore/StoredForm.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace ostrane {
namespace {

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

bool IsAddresseeLine(const std::string& line) {
  if (line.empty() || (line.front() != 'T' && line.front() != 't')) return false;
  for (const char* tag : {"To:", "TO:", "to:", "tO:"}) {
    if (line.find(tag) != std::string::npos) return true;
  }
  return false;
}

// A forward account reached through another one forwards on; one reached
// through more than this many is a forward loop among this server's accounts.
constexpr int kMostForwardSteps = 2;

// A forward copy carries the message's Received lines, the one written when
// it was received, and its own.
constexpr int kCopyAddsReceivedLines = 2;

constexpr char kTooManyHopsLine[] =
    "911 The message has passed through too many mail servers (a mail loop?): it was not forwarded.";
constexpr char kTooManyForwardsLine[] =
    "911 The message went through too many forward accounts (a forward loop?): it was not forwarded.";
constexpr char kNotOneAddressLine[] = "911 The forward address is not one mail address: the message was not forwarded.";
constexpr char kMailboxFullLine[] = "911 The mailbox is over its storage allocation: the message was not forwarded.";

// Mail daemons and the empty sender are never answered or told.
bool IsDaemonOrEmpty(const std::string& sender) { return IsEmptySender(sender) || IsMailDaemon(sender); }

}  // namespace

CMailSession::Target CMailSession::FindTarget(const std::string& domain, const std::string& user) {
  Target target;
  try {
    CDatabase* db = &SessionDatabase();
    CDomains domains(db, {"ID", "Name", "IP", "Dir"});
    domains.m_strFilter = FormatFilter("Name = '%s' or IP = '%s'", domain, domain);
    domains.Open();
    if (domains.IsEOF() || domains.m_IP != receivingAddress_) return target;
    target.local = true;
    CQueryUsers users(db, {"UserName", "DomainID", "ID", "Type", "DiskLimit", "StoreToDisk"});
    users.m_strFilter = FormatFilter("UserName = '%s' and DomainID = %ld", user, domains.m_ID);
    users.Open();
    if (users.IsEOF() || !MailboxFile::IsValidAccountName(users.m_UserName)) return target;
    target.exists = true;
    target.mailbox = {users.m_UserName, domains.m_Dir};
    target.account = {users.m_ID, users.m_UserName, users.m_Type, users.m_DiskLimit, users.m_StoreToDisk};
  } catch (const CDBException& e) {
    WriteSessionLog("%s\n", e.m_strError.c_str());
    database_.Discard();
    target.local = true;  // unknown: nothing is sent
    target.exists = false;
    target.unknown = true;
  }
  return target;
}

bool CMailSession::QueueComposed(const std::vector<std::string>& head, const std::vector<std::string>& body,
                                 PendingCopy copy) {
  QueueNumberResult result = WriteQueueFile(frame_.QueueDirectory(), head, body, QueueFileKind::kPending);
  if (!result.status.ok()) {
    if (switches_.logErrors) LogError("Couldn't write out file to que");
    return false;
  }
  copy.number = result.number;
  copies_.push_back(std::move(copy));
  return true;
}

bool CMailSession::QueueNotice(const std::string& recipient, const std::string& failureLine) {
  WriteSessionLog("No copy for %s: %s\n", recipient.c_str(), failureLine.c_str());
  if (IsDaemonOrEmpty(sender_)) return true;
  DeliveryFailure failure;
  failure.sender = sender_;
  failure.recipient = recipient;
  failure.line = failureLine;
  NoticeOptions options;
  options.mailHost = frame_.MailHost();
  options.partialOriginal = true;
  options.date = std::time(nullptr);
  options.kind = QueueFileKind::kPending;
  QueueNumberResult result = WriteFailureNotice(frame_.QueueDirectory(), spoolPath_, failure, options);
  if (!result.status.ok()) {
    if (switches_.logErrors) LogError("Couldn't write out file to que");
    return false;
  }
  copies_.push_back({result.number, std::nullopt, 0});
  return true;
}

// ---- the copies of one message ------------------------------------------------------

bool CMailSession::PrepareCopies() {
  forwarded_.clear();
  // Forwards first: a forward may reach one of this server's auto-responders.
  return ForwardAll() && AutoReplyAll();
}

void CMailSession::DiscardCopies() {
  for (const PendingCopy& copy : copies_) {
    ::unlink(QueueFile::PathFor(frame_.QueueDirectory(), copy.number, QueueFileKind::kPending).c_str());
    if (copy.responderId != 0) frame_.AutoReplies().Release(copy.responderId, sender_);
  }
  copies_.clear();
}

void CMailSession::CopyNumbers(std::vector<std::uint32_t>& numbers) const {
  for (const PendingCopy& copy : copies_) numbers.push_back(copy.number);
}

void CMailSession::ReleaseCopies() {
  for (const PendingCopy& copy : copies_) {
    const std::string path = QueueFile::PathFor(frame_.QueueDirectory(), copy.number, QueueFileKind::kFresh);
    if (copy.mailbox) {
      // The copy from its "From ???@???" line on, as local delivery appends a message.
      auto mailbox = MailboxFile::For(copy.mailbox->directory, copy.mailbox->user);
      if (mailbox && AppendMessage(*mailbox, MessageSource::FileFromLine(path, 4), MailboxLockWait()).status.ok()) {
        ::unlink(path.c_str());
        continue;
      }
      WriteSessionLog("Could not deliver the forward copy for %s; queued instead\n", copy.mailbox->user.c_str());
    }
    frame_.AppendFresh(copy.number);
  }
  copies_.clear();
}

// ---- forwards -----------------------------------------------------------------------

bool CMailSession::ForwardAll() {
  for (const std::string& address : forwards_) {
    if (!ForwardMessage(address, 1)) return false;
  }
  return true;
}

bool CMailSession::ForwardBody(const std::string& address, std::vector<std::string>& lines) const {
  MailFileReader spool;
  if (!spool.Open(spoolPath_)) return false;
  std::string line;
  // Skip the envelope lines and "From ???@???"; the copy starts at the Received line.
  int envelopeLines = spoolHasRecipientLine_ ? 4 : 3;
  for (int i = 0; i < envelopeLines; ++i) {
    if (!spool.ReadLine(line, MailFileReader::kWholeLine)) return false;
  }
  bool inHeader = true;
  bool dropping = false;  // the header field being read is left out, continuation lines too
  while (spool.ReadLine(line, MailFileReader::kWholeLine)) {
    if (line.empty() && spool.AtEnd()) break;
    std::string text = WithoutLineEnd(line);
    if (inHeader) {
      if (text.empty()) {
        inHeader = false;
        lines.push_back("To: " + address);
        lines.push_back("");
        continue;
      }
      const bool continuation = text.front() == ' ' || text.front() == '\t';
      if (!continuation) dropping = text.find("From ???@???") != std::string::npos || IsAddresseeLine(text);
      if (dropping) continue;
    }
    lines.push_back(std::move(text));
  }
  if (inHeader) {
    lines.push_back("To: " + address);
    lines.push_back("");
  }
  return !spool.Failed();
}

bool CMailSession::ForwardMessage(const std::string& address, int steps) {
  // One copy per address, however many forward accounts name it.
  if (std::find(forwarded_.begin(), forwarded_.end(), address) != forwarded_.end()) return true;
  forwarded_.push_back(address);

  // A stored target that is not one address (a list, an open quote) would
  // become several recipients of the copy: it gets none, and the sender is told.
  if (!IsOneAddress(address)) return QueueNotice(address, kNotOneAddressLine);
  std::string user = LocalPartText(address);
  std::string domain(DomainPart(address));
  Target target = FindTarget(domain, user);
  if (target.unknown) return false;  // the copy cannot be made now: refused for now, not dropped
  if (target.local && !target.exists) return true;  // no such account here: dropped

  if (target.local && target.account.type == AccountAutoResponder) {
    const bool listed = std::any_of(autoResponders_.begin(), autoResponders_.end(),
                                    [&](const AutoResponder& r) { return r.accountId == target.account.id; });
    if (!listed) {
      autoResponders_.push_back({target.account.user, target.account.id, target.mailbox.directory, domain});
    }
    return true;
  }
  if (header_.ReceivedLines() + kCopyAddsReceivedLines > MessageHeaderScan::kMostReceivedLines) {
    return QueueNotice(address, kTooManyHopsLine);
  }
  if (target.local && target.account.type == AccountForward) {
    if (steps >= kMostForwardSteps) return QueueNotice(address, kTooManyForwardsLine);
    std::vector<std::string> next;
    try {
      next = ForwardTargets(SessionDatabase(), target.account.id);
    } catch (const CDBException& e) {
      WriteSessionLog("%s\n", e.m_strError.c_str());
      database_.Discard();
      return false;  // its targets are unknown: refused for now
    }
    if (target.account.storeToDisk && !QueueCopy(address, target, true)) return false;
    for (const std::string& onward : next) {
      if (!ForwardMessage(onward, steps + 1)) return false;
    }
    return true;
  }
  if (target.local && !WithinDiskLimit(target.mailbox.user, target.mailbox.directory, target.account.diskLimit)) {
    return QueueNotice(address, kMailboxFullLine);
  }
  return QueueCopy(address, target, target.local);
}

bool CMailSession::QueueCopy(const std::string& address, const Target& target, bool intoMailbox) {
  // A mailbox that gets the message already (as a recipient or through
  // another forward) gets no second copy, as a second RCPT would give none.
  if (intoMailbox) {
    auto same = [&](const LocalRecipient& r) {
      return r.user == target.mailbox.user && r.directory == target.mailbox.directory;
    };
    if (std::any_of(local_.begin(), local_.end(), same) ||
        std::any_of(copies_.begin(), copies_.end(), [&](const PendingCopy& c) { return c.mailbox && same(*c.mailbox); })) {
      return true;
    }
  }
  std::string date = FormatDate();
  std::vector<std::string> head{ReceivingAddressNumber(), sender_, address, "From ???@??? " + date,
                                "Received: from " + heloText_ + "by " + localHost_ + "(Corvane " + frame_.Version() +
                                    ") with ESMTP id 0 for " + address + "; " + date};
  std::vector<std::string> body;
  if (!ForwardBody(address, body)) return false;
  PendingCopy copy;
  if (intoMailbox) copy.mailbox = target.mailbox;
  return QueueComposed(head, body, std::move(copy));
}

// ---- automatic replies --------------------------------------------------------------

// Never to a mail daemon or the empty sender, never to a message that says it
// was sent automatically (another responder's reply among them), never to the
// responder's own address, and to each sender at most once a period.
bool CMailSession::AutoReplyAll() {
  if (autoResponders_.empty() || IsDaemonOrEmpty(sender_) || header_.SentAutomatically()) return true;
  for (std::size_t i = 0; i < autoResponders_.size(); ++i) {
    if (!SendAutoReply(autoResponders_[i])) return false;
  }
  return true;
}

bool CMailSession::SendAutoReply(const AutoResponder& responder) {
  const std::string& domain = responder.domain.empty() ? receivingDomainName_ : responder.domain;
  std::string replyAddress = responder.user + "@" + domain;
  if (strcasecmp(replyAddress.c_str(), sender_.c_str()) == 0) return true;
  Target target = FindTarget(domain, responder.user);
  if (!target.local || !target.exists) return true;
  if (!frame_.AutoReplies().Claim(responder.accountId, sender_, std::time(nullptr))) {
    WriteSessionLog("%s was answered by %s lately: no reply\n", sender_.c_str(), replyAddress.c_str());
    return true;
  }

  std::string introduction, textFile, subject;
  try {
    CDatabase* db = &SessionDatabase();
    OsUserProps user(db, {"ID", "Address 1", "Address 2", "City"});
    user.m_strFilter = FormatFilter("ID = %ld", responder.accountId);
    user.Open();
    if (!user.IsEOF()) {
      introduction = user.m_Address_1;
      textFile = user.m_Address_2;
      subject = user.m_City;
    }
  } catch (const CDBException& e) {
    WriteSessionLog("%s\n", e.m_strError.c_str());
    database_.Discard();
  }

  std::string date = FormatDate();
  std::vector<std::string> head{ReceivingAddressNumber(), replyAddress, sender_, "From ???@??? " + date,
                                "Received: from " + replyAddress + " by Corvane (Corvane " + frame_.Version() +
                                    ") with ESMTP id 0 for " + sender_ + "; " + date};
  // Marked as an automatic reply, so that other responders leave it unanswered.
  std::vector<std::string> body{"To: " + sender_, "From: " + replyAddress,
                                subject.empty() ? std::string("Subject: AutoResponce") : "Subject: " + subject,
                                "Auto-Submitted: auto-replied", ""};
  if (!introduction.empty()) {
    std::size_t start = 0;
    for (;;) {
      std::size_t end = introduction.find('\n', start);
      body.push_back(DotStuffed(WithoutLineEnd(introduction.substr(start, end - start))));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  body.push_back("");
  if (auto file = FileInsideDirectory(textFile, responder.directory)) {
    MailFileReader reader;
    std::string line;
    if (reader.Open(file->string())) {
      while (reader.ReadLine(line, MailFileReader::kWholeLine)) {
        if (line.empty() && reader.AtEnd()) break;
        body.push_back(DotStuffed(WithoutLineEnd(line)));
      }
    }
  } else if (!textFile.empty()) {
    WriteSessionLog("Auto-reply text file %s is not a file of its domain; sent without it\n", textFile.c_str());
  }
  PendingCopy copy;
  copy.responderId = responder.accountId;
  if (QueueComposed(head, body, copy)) return true;
  frame_.AutoReplies().Release(responder.accountId, sender_);
  return false;
}

}  // namespace ostrane
