#include "smtp/MailSession.h"

#include "mailstore/MailboxFile.h"
#include "platform/loop/Clock.h"
#include "platform/loop/UiThread.h"
#include "records/DBException.h"
#include "records/Database.h"
#include "records/Domains.h"
#include "records/OsBann.h"
#include "records/SqlText.h"
#include "serverhost/SessionThread.h"
#include "serverhost/TraceLog.h"
#include "smtp/MainFrame.h"
#include "smtp/SmtpCommandTable.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace ostrane {
namespace {

std::string LocalHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads the four decimal octets of a dotted address; missing ones are 0.
void ReadOctets(const std::string& address, int (&octets)[4]) {
  std::size_t at = 0;
  for (int& octet : octets) {
    octet = 0;
    while (at < address.size() && address[at] != '.') {
      if (std::isdigit(static_cast<unsigned char>(address[at])) && octet < 1000) {
        octet = octet * 10 + (address[at] - '0');
      }
      ++at;
    }
    if (at < address.size()) ++at;
  }
}

// Winsock's numbers for what a reverse lookup can answer: 11004 (the name has
// no record) is not an error worth an event row.
int LookupErrorNumber(int gaiError) {
  switch (gaiError) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return 11004;
    case EAI_AGAIN:
      return 11002;
    default:
      return 11003;
  }
}

}  // namespace

CMailSession::CMailSession(CSessionThread& thread, CMainFrame& frame, const SmtpSwitches& switches)
    : CServerSession(thread), frame_(frame), switches_(switches), end_(frame), localHost_(LocalHostName()) {
  // Queued, not sent: it goes out at the first FD_WRITE notification.
  output_.Push("220 " + localHost_ + " (Corvane Version " + frame_.Version() + ", " + FormatDate() +
               ") ESMTP Mail Server Ready.\r\n");
  WriteSessionLog("Thread Starting Up\n");
}

CMailSession::~CMailSession() {
  CloseSpool();
  RetireSpool();
  FreeRecipientLists();
  if (switches_.logDisconnect) LogEvent(event_action::kDisconnect);
}

std::string CMailSession::FormatDate() {
  std::time_t now = Clock::Get().Time();
  std::tm local{};
  localtime_r(&now, &local);
  char date[128];
  if (std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S", &local) == 0) return {};
  const char* zone = local.tm_zone;
  if (zone == nullptr || zone[0] == '\0') return std::string(date) + " ???";
  long hours = local.tm_gmtoff / 3600;
  char text[192];
  std::snprintf(text, sizeof text, "%s %c%02ld00 %c%s", date, hours > 0 ? '+' : '-', hours < 0 ? -hours : hours,
                zone[0], local.tm_isdst > 0 ? "DT" : "ST");
  return text;
}

// ---- the first FD_WRITE: who called, and where --------------------------------------

void CMailSession::ExamineConnection() {
  firstSend_ = false;
  unsigned port = 0;
  if (!GetPeerName(callerIp_, port)) LogError("Couldn't get Peer Name");
  LookUpCallerName();
  WriteSessionLog("CallerDomain = %s, CallerIP = %s\n", callerDomain_.c_str(), callerIp_.c_str());

  if (!GetSockName(receivingAddress_, port)) LogError("Couldn't get Sock Name");
  WriteSessionLog("SocketName = %s\n", receivingAddress_.c_str());
  FindReceivingDomain();

  bool banned = false;
  try {
    banned = CheckBanRules(receivingDomainId_, callerIp_);
  } catch (const CDBException& e) {
    ReplyDatabaseError(e);
  }
  if (banned) {
    if (switches_.logConnect) LogEvent(event_action::kBanned);
    output_.ReplaceHead("554 Sorry, your IP is BANNED from this server.\r\n");
    banned_ = true;
  } else if (switches_.logConnect) {
    LogEvent(event_action::kConnect);
  }
  database_.Release();
}

void CMailSession::LookUpCallerName() {
  callerDomain_ = callerIp_;
  if (switches_.disableReverseLookup) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (inet_pton(AF_INET, callerIp_.c_str(), &address.sin_addr) != 1) return;
  char host[NI_MAXHOST];
  int result = getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, nullptr,
                           0, NI_NAMEREQD);
  if (result == 0) {
    callerDomain_ = host;
    return;
  }
  int number = LookupErrorNumber(result);
  if (number != 11004 && switches_.logErrors) {
    char info[64];
    std::snprintf(info, sizeof info, "Error in gethostbyaddr. %d", number);
    LogError(info);
  }
}

void CMailSession::FindReceivingDomain() {
  try {
    CDatabase* db = &SessionDatabase();
    CDomains domains(db, {"ID", "Name", "IP", "Dir"});
    domains.m_strFilter = FormatFilter("IP = '%s'", receivingAddress_);
    domains.Open();
    if (!domains.IsEOF()) {
      receivingDomainName_ = domains.m_Name;
      receivingDir_ = domains.m_Dir;
      receivingDomainId_ = domains.m_ID;
      if (!receivingDir_.empty() && (receivingDir_.back() == '/' || receivingDir_.back() == '\\')) {
        receivingDir_.pop_back();
      }
    }
  } catch (const CDBException& e) {
    ReplyDatabaseError(e);
  }
  // Without a domain of its own the caller's spool lives in the queue directory,
  // never at the root of the file system.
  std::string directory = WithoutTrailingSeparators(receivingDir_.empty() ? frame_.QueueDirectory() : receivingDir_);
  if (directory.empty()) directory = ".";
  spoolPath_ = directory + "/" + std::to_string(CurrentThreadHandle()) + ".xob";
}

bool CMailSession::CheckBanRules(long domainId, const std::string& callerIp) {
  int octets[4];
  ReadOctets(callerIp, octets);
  CDatabase* db = &SessionDatabase();
  OsBann rules(db);
  rules.m_strFilter = FormatFilter("domainid=%ld", domainId);
  rules.m_strSort = "sequence";
  rules.Open();
  for (; !rules.IsEOF(); rules.MoveNext()) {
    auto within = [](int value, int lo, int hi) { return value >= lo && value <= hi; };
    if (within(octets[0], rules.m_IP1_Lo, rules.m_IP1_Hi) && within(octets[1], rules.m_IP2_Lo, rules.m_IP2_Hi) &&
        within(octets[2], rules.m_IP3_Lo, rules.m_IP3_Hi) && within(octets[3], rules.m_IP4_Lo, rules.m_IP4_Hi)) {
      return !rules.m_Allow;
    }
  }
  return false;
}

// ---- replies ------------------------------------------------------------------------

void CMailSession::QueueReply(std::string reply) {
  if (end_.Finished()) return;
  WriteSessionLog("[Server]%s\n", reply.c_str());
  bool wasEmpty = output_.Empty();
  output_.Push(std::move(reply));
  if (wasEmpty) OnSend(0);
}

void CMailSession::SendLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  QueueReply(text + "\r\n");
}

CDatabase& CMailSession::SessionDatabase() {
  if (!database_) database_ = frame_.SessionDatabases().Acquire();
  return *database_;
}

void CMailSession::ReplyDatabaseError(const CDBException& e) {
  database_.Discard();  // the next lookup starts on a fresh connection
  WriteSessionLog("%s\n", e.m_strError.c_str());
  SendLine("554 Transaction failed. Error in Server Database Init. " + e.m_strError);
}

void CMailSession::OnSend(int /*errorCode*/) {
  if (end_.Finished()) return;
  if (firstSend_) ExamineConnection();
  switch (output_.SendTo(*this)) {
    case ReplyQueue::SendResult::kBlocked:
      break;  // a full socket buffer is no error: the rest goes at the next FD_WRITE
    case ReplyQueue::SendResult::kFailed:
      KillConnWnd();
      return;
    case ReplyQueue::SendResult::kDrained:
      // A banned caller hears only the refusal.
      if (banned_) {
        KillConnWnd();
        return;
      }
      break;
  }
  if (inputPaused_ && !output_.Full()) {
    // The client took its replies: the lines kept meanwhile run, then reading goes on.
    inputPaused_ = false;
    DrainInput();
    if (!inputPaused_) OnReceive(0);
  }
}

// ---- received bytes and lines -------------------------------------------------------

void CMailSession::OnReceive(int /*errorCode*/) {
  if (end_.Finished()) return;
  if (output_.Full()) {
    inputPaused_ = true;  // no Receive: the read notification stays off
    return;
  }
  switch (input_.ReceiveFrom(*this, kReceiveBufferSize)) {
    case LineReader::ReceiveResult::kFailed:
      KillConnWnd();
      return;
    case LineReader::ReceiveResult::kWouldBlock:
      return;
    case LineReader::ReceiveResult::kReceived:
    case LineReader::ReceiveResult::kPeerClosed:
      break;
  }
  DrainInput();
}

void CMailSession::DrainInput() {
  // Pipelined commands are handled in order, none is lost: lines left when the
  // replies pile up stay in the reader until the client reads.
  assembler_.Drain(input_, *this);
  if (!end_.Finished() && output_.Full()) inputPaused_ = true;
}

void CMailSession::OnCommandLine(const std::string& line) {
  if (banned_) {
    if (switches_.logConnect) LogEvent(event_action::kBanned);
    SendReply("421 Sorry, your IP is BANNED from this server.\r\n");
    KillConnWnd();
    return;
  }
  WriteSessionLog("[Client]%s\n", line.c_str());
  ParseVerb(line, word_, argument_);
  const CommandEntry<CMailSession>* command = LookupSmtpCommand(word_);
  if (command == nullptr) {
    SendReply("500 Syntax Error, command unrecognized\r\n");
    return;
  }
  // A command may end the session (its reply could not be sent) while it holds
  // the database, which the main window may be waiting for at shutdown.
  end_.HoldNotice();
  (this->*command->handler)();
  database_.Release();  // idle sessions hold no connection
  end_.ReleaseNotice();
}

void CMailSession::OnDataLine(const std::string& line) {
  Thread().TouchActivity();
  WriteDataLine(line);
}

void CMailSession::OnEndOfData() {
  Thread().TouchActivity();
  end_.HoldNotice();  // delivery uses the database, as commands do
  EndOfMessage();
  database_.Release();
  end_.ReleaseNotice();
}

void CMailSession::OnDiscardedLine() { Thread().TouchActivity(); }

void CMailSession::OnOverflow(bool inData) {
  if (switches_.logErrors) LogError("Buffer Overflow");
  WriteSessionLog("500 Buffer overflow\n");
  if (!inData) {
    // The over-long command is refused; the session goes on with the next line.
    SendReply("500 Buffer overflow\r\n");
    return;
  }
  Thread().TouchActivity();
  SendReply("500 Buffer overflow\r\n");
  state_ = kStateMessageDone;
  DeleteSpool();
  CloseSpool();
  silentReset_ = true;
  CmdRset();
}

void CMailSession::ParseVerb(const std::string& line, std::string& word, std::string& argument) {
  word.clear();
  argument.clear();
  std::size_t at = 0;
  while (at < line.size() && !IsBlank(line[at]) && word.size() < kWordMax) word.push_back(line[at++]);
  while (at < line.size() && IsBlank(line[at])) ++at;
  while (at < line.size() && argument.size() < kArgumentMax && line[at] != '\r' && line[at] != '\n' &&
         line[at] != '\0') {
    argument.push_back(line[at++]);
  }
}

// ---- the end of the connection ------------------------------------------------------

void CMailSession::OnClose(int /*errorCode*/) {
  WriteSessionLog("Thread shutting down in OnClose\n");
  KillConnWnd();
}

void CMailSession::ForceEnd(const std::string& reply) {
  MarkForced();
  SendReply("%s", reply.c_str());
  silentReset_ = true;
  CmdRset();
  KillConnWnd();
}

void CMailSession::KillConnWnd() {
  if (end_.Finished()) return;
  WriteSessionLog("Entered KillConnWnd\n");
  DeleteSpool();  // a message not finished is given up
  CloseSpool();
  end_.Finish(*this, output_);
}

}  // namespace ostrane
