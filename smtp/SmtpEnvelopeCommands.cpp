// The envelope commands: greeting, sender, recipients with the local-or-relay
// decision, the reset and the commands that are only acknowledged.

#include "smtp/MailSession.h"

#include "records/DBException.h"
#include "records/Domains.h"
#include "records/ForwardList.h"
#include "records/OsBlocks.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"
#include "serverhost/TraceLog.h"
#include "smtp/MainFrame.h"
#include "smtp/address/MailAddress.h"
#include "smtp/resolver/Resolver.h"
#include "smtp/resolver/HostsFile.h"
#include "mailstore/MailboxFile.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <strings.h>
#include <sys/stat.h>

namespace ostrane {
namespace {

// Winsock's "try again", traced when the name server left the mail host's
// address unanswered.
constexpr int kLookupTryAgain = 11002;

// Longest keyword of MAIL and RCPT the replies quote.
constexpr std::size_t kKeywordMax = 74;

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Without(std::string_view text, std::string_view drop) {
  std::string kept;
  for (char c : text) {
    if (drop.find(c) == std::string_view::npos) kept.push_back(c);
  }
  return kept;
}

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

// ---- HELO, EHLO ---------------------------------------------------------------------

void CMailSession::CmdHelo() { Greet("501 HELO requires domain address.\r\n"); }

// No service extensions are announced: EHLO is answered like HELO.
void CMailSession::CmdEhlo() { Greet("501 EHLO requires domain address.\r\n"); }

void CMailSession::Greet(const char* emptyArgumentReply) {
  if (argument_.empty()) {
    SendReply("%s", emptyArgumentReply);
    return;
  }
  heloText_ = argument_ + " (" + callerDomain_ + "[" + callerIp_ + "])";
  SendLine("250 Hello " + callerDomain_ + " [" + callerIp_ + "], pleased to meet you.");
  StartTransaction();
  state_ = kStateGreeted;
  if (switches_.logSmtp) LogEvent(event_action::kSmtp);
}

// A new greeting or sender starts a new transaction: earlier recipients are gone.
void CMailSession::StartTransaction() { FreeRecipientLists(); }

// ---- MAIL ---------------------------------------------------------------------------

std::optional<std::string> CMailSession::PathArgument(const char* keyword, const char* usage,
                                                      const char* emptyReply) {
  std::size_t at = 0;
  while (at < argument_.size() && IsBlank(argument_[at])) ++at;
  std::string word;
  while (at < argument_.size() && !IsBlank(argument_[at]) && argument_[at] != ':') {
    if (word.size() < kKeywordMax) word.push_back(argument_[at]);
    ++at;
  }
  word = Lower(word);
  if (word != keyword) {
    SendReply("501 Syntax error while scanning parameter \"%s\". Please use %s\r\n", word.c_str(), usage);
    return std::nullopt;
  }
  while (at < argument_.size() && argument_[at] != ':' && argument_[at] != '\r') ++at;
  if (at >= argument_.size() || argument_[at] != ':') {
    SendReply("501 Syntax error while parsing for \":\". Please use %s\r\n", usage);
    return std::nullopt;
  }
  ++at;
  while (at < argument_.size() && argument_[at] == ' ') ++at;
  if (at >= argument_.size()) {
    SendReply("%s", emptyReply);
    return std::nullopt;
  }
  return argument_.substr(at);
}

void CMailSession::CmdMail() {
  if (state_ == kStateConnected) {
    SendReply("503 Bad Sequence of Commands. Try HELO first.\r\n");
    return;
  }
  if (argument_.empty()) {
    SendReply("501 Syntax error while scanning parameters.\r\n");
    return;
  }
  auto path = PathArgument("from", "MAIL FROM: <sender>",
                           "501 Syntax error while scanning for sender email. Please use MAIL FROM: <sender>\r\n");
  if (!path) return;
  // The address in its brackets or up to the next blank; parameters after it
  // (SIZE=...) are ignored. It must be one address: every notice and reply to
  // the sender is sent to it, and a sender read as several would get several.
  std::optional<std::string> sender = PathAddress(*path);
  if (!sender || (!sender->empty() && !IsOneAddress(*sender))) {
    SendReply("501 Syntax error in sender email: one address only. Please use MAIL FROM: <sender>\r\n");
    return;
  }
  const std::string& address = *sender;
  try {
    if (IsSenderBlocked(receivingDomainId_, address)) {
      SendReply("554 User is blocked from sending email through this server.\r\n");
      return;
    }
  } catch (const CDBException& e) {
    ReplyDatabaseError(e);
    return;
  }
  StartTransaction();
  sender_ = address.empty() ? "<>" : address;
  if (!CreateSpool()) {
    ReplySpoolFailure(errno);
    return;
  }
  state_ = kStateSender;
  SendReply("250 OK\r\n");
}

// Blocked when a [Blocks] row of the domain names the sender, in any case.
bool CMailSession::IsSenderBlocked(long domainId, const std::string& sender) {
  CDatabase* db = &SessionDatabase();
  OsBlocks blocks(db, {"DomainID", "From"});
  blocks.m_strFilter = FormatFilter("domainid=%ld", domainId);
  blocks.Open();
  for (; !blocks.IsEOF(); blocks.MoveNext()) {
    if (SameText(blocks.m_From, sender)) return true;
  }
  return false;
}

// ---- RCPT ---------------------------------------------------------------------------

void CMailSession::CmdRcpt() {
  if (state_ < kStateSender) {
    SendReply("503 Bad Sequence of Commands.\r\n");
    return;
  }
  if (accepted_ >= kMostRecipients) {
    SendReply("452 Too many recipients\r\n");
    return;
  }
  if (argument_.empty()) {
    SendReply("501 Syntax error while scanning parameters.\r\n");
    return;
  }
  auto path =
      PathArgument("to", "RCPT TO:<recipient>",
                   "501 Syntax error while scanning for recipients email. Please use RCPT TO:<recipient>\r\n");
  if (!path) return;
  if (path->front() == '@') {
    SendReply("553 Syntax error while scanning for recipients email. No relay hosts allowed. Please use RCPT "
              "TO:<user@domain>\r\n");
    return;
  }
  // The whole address, however it is quoted: a comma or "@" inside a quoted
  // local part belongs to it, and names no other recipient.
  std::optional<std::string> address = PathAddress(*path);
  if (!address || (address->empty() && path->front() != '<')) {
    SendReply("501 Syntax error while scanning for recipient email. Please use RCPT TO:<recipient>\r\n");
    return;
  }
  const bool quotedLocalPart = !address->empty() && address->front() == '"';
  // The mailbox name: a quoted local part without its quotes and escapes,
  // else the text without single quotes.
  std::string user = quotedLocalPart ? LocalPartText(*address) : Without(LocalPartText(*address), "'");
  std::string domain = Without(DomainPart(*address), "[]'");
  if (user.empty()) {
    SendReply("501 Syntax error while scanning for recipients email. No relay hosts allowed. Please use RCPT "
              "TO:<user@domain>\r\n");
    KillConnWnd();
    return;
  }
  if (!IsOneAddress(*address)) {
    SendReply("501 Syntax error while scanning for recipient email. Please use RCPT TO:<recipient>\r\n");
    return;
  }
  if (domain.empty()) domain = receivingAddress_;
  // Relayed, a local part that needs its quotes keeps them: the next server
  // reads the same address.
  std::string fullAddress = (quotedLocalPart ? QuoteLocalPart(user) : user) + "@" + domain;
  const std::optional<std::string> matched = MatchValue(fullAddress, domain);
  if (!matched) {
    // The server's stop ended the lookup: the client is told so.
    ForceEnd(frame_.Profile().idle.forcedReply);
    return;
  }
  const std::string& match = *matched;

  try {
    CDatabase* db = &SessionDatabase();
    CDomains domains(db, {"ID", "Name", "IP", "Dir"});
    domains.m_strFilter = FormatFilter("Name = '%s' or IP = '%s'", match, match);
    domains.Open();
    if (domains.IsEOF()) {
      WriteSessionLog("EmailAddr = '%s', strtest= '%s'\n", match.c_str(), receivingAddress_.c_str());
      if (match == receivingAddress_) {
        SendReply("501 Entrance IP not correctly defined for this server. Mail server not correctly set up, or does "
                  "not exist. Please contact the postmaster of this system.\r\n");
        return;
      }
      remote_.push_back(fullAddress);
      ++accepted_;
      SendLine("250 " + fullAddress + "... Recipient ok");
      state_ = kStateRecipients;
      return;
    }
    // Of several rows, the one named like the recipient's domain.
    long domainId = domains.m_ID;
    std::string directory = domains.m_Dir;
    for (; !domains.IsEOF(); domains.MoveNext()) {
      if (SameText(domains.m_Name, domain)) {
        domainId = domains.m_ID;
        directory = domains.m_Dir;
        break;
      }
    }
    CQueryUsers users(db, {"UserID", "DomainID", "UserName", "ID", "Type", "DiskLimit", "StoreToDisk"});
    users.m_strFilter = "UserName = ?  and DomainID = ?";
    users.m_filterParameters = {user, static_cast<long long>(domainId)};
    users.Open();
    state_ = kStateRecipients;
    if (users.IsEOF() || !MailboxFile::IsValidAccountName(users.m_UserName)) {
      SendReply("550 Requested User Mailbox not found. No such user here.\r\n");
      return;
    }
    Account account{users.m_ID, users.m_UserName, users.m_Type, users.m_DiskLimit, users.m_StoreToDisk};
    users.Close();
    domains.Close();
    if (match != receivingAddress_) {
      // One of our domains, but its mail host is another address: relayed.
      remote_.push_back(fullAddress);
      ++accepted_;
      SendLine("250 " + fullAddress + "... Recipient ok");
      return;
    }
    if (!WithinDiskLimit(account.user, directory, account.diskLimit)) {
      SendReply("552 Requested mail action aborted; exceeded storage allocation\r\n");
      return;
    }
    SendReply("250 OK\r\n");
    ++accepted_;
    AcceptLocalRecipient(*db, account, directory);
  } catch (const CDBException& e) {
    ReplyDatabaseError(e);
  }
}

// The mail hosts and the first host's address are both asked of the
// configured name server, never of the system's resolver: the server's stop
// ends every wait for it at once.
std::optional<std::string> CMailSession::MatchValue(const std::string& fullAddress, const std::string& domain) const {
  ResolverOptions options;
  options.cache = &frame_.DnsAnswers();
  options.cancelFd = frame_.StopSignal();
  CResolver resolver(frame_.NameServer(), std::move(options));
  std::vector<std::string> hosts;
  resolver.Resolve(fullAddress, hosts);
  const std::string host = hosts.empty() ? domain : hosts.front();
  WriteSessionLog("Resolver for Rcpt finds: %s\n", host.c_str());
  if (frame_.StopRequested().load()) return std::nullopt;
  // Without a mail host the name server was asked for the domain's own
  // addresses already; the hosts file may still name it.
  if (hosts.empty() || host.empty()) {
    const std::vector<std::string> listed = HostsFileAddresses(domain);
    return listed.empty() ? domain : listed.front();
  }
  if (std::isdigit(static_cast<unsigned char>(host.front())) || std::isdigit(static_cast<unsigned char>(host.back()))) {
    return host;
  }
  std::vector<std::string> addresses;
  resolver.AddressesOf({host}, addresses);
  if (frame_.StopRequested().load()) return std::nullopt;
  if (addresses.empty()) {
    if (resolver.NameServerFailed()) WriteSessionLog("Error in gethostbyname. %d\n", kLookupTryAgain);
    return domain;
  }
  return addresses.front();
}

void CMailSession::AcceptLocalRecipient(CDatabase& db, const Account& account, const std::string& directory) {
  switch (account.type) {
    case AccountForward:
      WriteSessionLog("Entering forward code\n");
      if (account.storeToDisk) AddLocal(account.user, directory);
      AddForwardTargets(db, account.id);
      break;
    case AccountAutoResponder: {
      bool listed = std::any_of(autoResponders_.begin(), autoResponders_.end(),
                                [&](const AutoResponder& r) { return r.accountId == account.id; });
      if (!listed) autoResponders_.push_back({account.user, account.id, directory, std::string()});
      break;
    }
    default:
      AddLocal(account.user, directory);
      break;
  }
}

// Each mailbox once per message: the same user in the same domain directory.
void CMailSession::AddLocal(const std::string& user, const std::string& directory) {
  bool listed = std::any_of(local_.begin(), local_.end(),
                            [&](const LocalRecipient& r) { return r.user == user && r.directory == directory; });
  if (!listed) local_.push_back({user, directory});
}

void CMailSession::AddForwardTargets(CDatabase& db, long accountId) {
  for (std::string& target : ForwardTargets(db, accountId)) {
    if (std::find(forwards_.begin(), forwards_.end(), target) == forwards_.end()) forwards_.push_back(std::move(target));
  }
}

std::vector<std::string> CMailSession::ForwardTargets(CDatabase& db, long accountId) {
  CForwardList targets(&db, {"ID", "EmailAddr"});
  targets.m_strFilter = FormatFilter("ID = %ld", accountId);
  WriteSessionLog("Forward SQL Query: %s\n", targets.m_strFilter.c_str());
  WriteSessionLog("Accessing forward table\n");
  targets.Open();
  std::vector<std::string> addresses;
  for (; !targets.IsEOF(); targets.MoveNext()) {
    // Blanks around a stored address are not part of it.
    std::string address = targets.m_EmailAddr;
    address.erase(0, address.find_first_not_of(" \t"));
    address.erase(address.find_last_not_of(" \t") + 1);
    if (!address.empty()) addresses.push_back(std::move(address));
  }
  return addresses;
}

// A limit of 0 means none; a mailbox exactly at the limit takes one more message.
bool CMailSession::WithinDiskLimit(const std::string& user, const std::string& directory, long limit) const {
  if (limit <= 0) return true;
  auto mailbox = MailboxFile::For(directory, user);
  if (!mailbox) return true;
  struct stat info {};
  if (::stat(mailbox->TextPath().c_str(), &info) != 0) return true;
  return static_cast<long long>(limit) * 1024 >= static_cast<long long>(info.st_size);
}

// ---- RSET, QUIT and the small ones --------------------------------------------------

void CMailSession::CmdRset() {
  state_ = kStateGreeted;
  word_.clear();
  argument_.clear();
  FreeRecipientLists();
  if (!silentReset_) DeleteSpool();
  CloseSpool();
  spoolOpenAtFirstLine_ = true;
  if (silentReset_) {
    silentReset_ = false;
    return;
  }
  SendReply("250 RSET OK\r\n");
}

void CMailSession::FreeRecipientLists() {
  local_.clear();
  remote_.clear();
  forwards_.clear();
  autoResponders_.clear();
  accepted_ = 0;
}

void CMailSession::CmdQuit() {
  SendReply("221 Closing connection. Goodbye.\r\n");
  KillConnWnd();
}

void CMailSession::CmdNoop() { SendReply("250 OK\r\n"); }
void CMailSession::CmdVrfy() { SendReply("502 Command not implimented\r\n"); }
void CMailSession::CmdExpn() { SendReply("502 Command not implimented\r\n"); }
void CMailSession::CmdTurn() { NotImplementedAfterHelo(); }
void CMailSession::CmdSend() { NotImplementedAfterHelo(); }
void CMailSession::CmdSoml() { NotImplementedAfterHelo(); }
void CMailSession::CmdSaml() { NotImplementedAfterHelo(); }

void CMailSession::NotImplementedAfterHelo() {
  if (state_ == kStateConnected) {
    SendReply("503 Bad Sequence of Commands. Try HELO first.\r\n");
  } else {
    SendReply("502 Command not implimented\r\n");
  }
}

}  // namespace ostrane
