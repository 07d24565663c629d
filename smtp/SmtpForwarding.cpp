// Copies of a received message for forward targets, and automatic replies.
//
// Both are new queue files built from the session's spool or composed here;
// a copy whose target is a mailbox of this server goes straight into it.

#include "smtp/MailSession.h"

#include "records/DBException.h"
#include "records/Domains.h"
#include "records/OsUserProps.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"
#include "serverhost/TraceLog.h"
#include "smtp/MainFrame.h"
#include "smtp/queue/QueueFileWriter.h"
#include "mailstore/DomainDirectory.h"
#include "mailstore/MailFileReader.h"
#include "mailstore/MailboxAppend.h"
#include "mailstore/StoredForm.h"

#include <cctype>
#include <filesystem>
#include <strings.h>

namespace ostrane {
namespace {

std::string UpTo(const std::string& text, std::size_t from, std::size_t to) {
  std::string part = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
  std::size_t blank = part.find_first_of(" \t\r\n");
  return blank == std::string::npos ? part : part.substr(0, blank);
}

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

// Mail daemons and the empty sender never get an automatic reply.
bool IsDaemonOrEmpty(const std::string& sender) {
  if (sender.empty() || sender == "<>") return true;
  std::string upper;
  for (char c : sender) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return upper.find("MAIL-DAEMON") != std::string::npos || upper.find("MAILER-DAEMON") != std::string::npos;
}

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
    CQueryUsers users(db, {"UserName", "DomainID"});
    users.m_strFilter = FormatFilter("UserName = '%s' and DomainID = %ld", user, domains.m_ID);
    users.Open();
    if (users.IsEOF() || !MailboxFile::IsValidAccountName(users.m_UserName)) return target;
    target.exists = true;
    target.mailbox = {users.m_UserName, domains.m_Dir};
  } catch (const CDBException& e) {
    WriteSessionLog("%s\n", e.m_strError.c_str());
    database_.Discard();
    target.local = true;  // unknown: nothing is sent
  }
  return target;
}

bool CMailSession::QueueComposed(const std::vector<std::string>& head, const std::vector<std::string>& body) {
  QueueNumberResult result = WriteQueueFile(frame_.QueueDirectory(), head, body);
  if (!result.status.ok()) {
    if (switches_.logErrors) LogError("Couldn't write out file to que");
    return false;
  }
  frame_.AppendFresh(result.number);
  return true;
}

// ---- forwards -----------------------------------------------------------------------

void CMailSession::ForwardAll() {
  for (const std::string& address : forwards_) ForwardMessage(address);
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
      if (text.find("From ???@???") != std::string::npos || IsAddresseeLine(text)) continue;
    }
    lines.push_back(std::move(text));
  }
  if (inHeader) {
    lines.push_back("To: " + address);
    lines.push_back("");
  }
  return !spool.Failed();
}

void CMailSession::ForwardMessage(const std::string& address) {
  std::size_t at = address.find('@');
  std::string user = UpTo(address, 0, at);
  std::string domain = at == std::string::npos ? std::string() : UpTo(address, at + 1, std::string::npos);
  Target target = FindTarget(domain, user);
  if (target.local && !target.exists) return;  // no such account here: dropped

  std::string date = FormatDate();
  std::vector<std::string> head{ReceivingAddressNumber(), sender_, address, "From ???@??? " + date,
                                "Received: from " + heloText_ + "by " + localHost_ + "(Corvane " + frame_.Version() +
                                    ") with ESMTP id 0 for " + address + "; " + date};
  std::vector<std::string> body;
  if (!ForwardBody(address, body)) return;

  if (target.local) {
    std::string text = head[3] + "\r\n" + head[4] + "\r\n";
    for (const std::string& line : body) text += line + "\r\n";
    auto mailbox = MailboxFile::For(target.mailbox.directory, target.mailbox.user);
    if (mailbox && AppendMessage(*mailbox, MessageSource::Bytes(text), MailboxLockWait()).status.ok()) {
      return;
    }
    WriteSessionLog("Could not deliver the forward copy for %s; queued instead\n", address.c_str());
  }
  QueueComposed(head, body);
}

// ---- automatic replies --------------------------------------------------------------

void CMailSession::AutoReplyAll() {
  if (IsDaemonOrEmpty(sender_)) return;
  for (const AutoResponder& responder : autoResponders_) SendAutoReply(responder);
}

void CMailSession::SendAutoReply(const AutoResponder& responder) {
  std::string replyAddress = responder.user + "@" + receivingDomainName_;
  Target target = FindTarget(receivingDomainName_, responder.user);
  if (!target.local || !target.exists) return;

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
  std::vector<std::string> body{"To: " + sender_, "From: " + replyAddress,
                                subject.empty() ? std::string("Subject: AutoResponce") : "Subject: " + subject, ""};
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
  QueueComposed(head, body);
}

}  // namespace ostrane
