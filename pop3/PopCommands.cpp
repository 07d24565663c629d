// The POP3 commands of CPOPSession: the command table, the dispatch of a line,
// and one small handler per command. Handlers take their arguments through the
// helpers of PopArguments.h and reply through SendReply (one line) or
// SendBlock (a multi-line reply).

#include "platform/loop/UiThread.h"
#include "pop3/MainFrame.h"
#include "pop3/POPSession.h"
#include "serverhost/CommandTable.h"
#include "serverhost/SessionThread.h"
#include "serverhost/TraceLog.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace ostrane {
namespace {

using PopCommand = CommandEntry<CPOPSession>;

constexpr std::array<PopCommand, 11> PopCommandTable{{
    {"dele", &CPOPSession::CmdDele},
    {"list", &CPOPSession::CmdList},
    {"noop", &CPOPSession::CmdNoop},
    {"pass", &CPOPSession::CmdPass},
    {"quit", &CPOPSession::CmdQuit},
    {"retr", &CPOPSession::CmdRetr},
    {"rset", &CPOPSession::CmdRset},
    {"stat", &CPOPSession::CmdStat},
    {"top", &CPOPSession::CmdTop},
    {"uidl", &CPOPSession::CmdUidl},
    {"user", &CPOPSession::CmdUser},
}};
static_assert(IsValidCommandTable(PopCommandTable));

// Passwords never reach the trace: a PASS line is traced with its argument masked.
constexpr char kMaskedPassword[] = "********";

std::string LineForTrace(const std::string& line, const PopCommandLine& parsed) {
  if (CompareCommandWord(parsed.word, "pass") == 0) {
    return parsed.word + " " + kMaskedPassword;
  }
  return line;
}

// One "<number> <value>" line of a LIST or UIDL listing.
void AppendListLine(std::string& text, long number, long value) {
  char line[48];
  std::snprintf(line, sizeof line, "%ld %ld\r\n", number, value);
  text += line;
}

}  // namespace

void CPOPSession::ProcessLine(const std::string& line) {
  Thread().TouchActivity();
  command_ = PopCommandLine::Parse(line);
  if (verbose_) WriteSessionLog("%s", LineForTrace(line, command_).c_str());
  const PopCommand* command = LookupCommand(PopCommandTable, command_.word);
  if (command == nullptr) {
    SendReply("-ERR Urecognized command\r\n");
    return;
  }
  (this->*command->handler)();
}

// ---- shared checks -----------------------------------------------------------------

void CPOPSession::CountFailure() { failures_ = std::min(failures_ + 1, kFailureLimit); }

bool CPOPSession::RequireLogin() {
  if (state_ >= POP_STATE_TRANSACTION && maildrop_) return true;
  SendReply("-ERR Must Authenticate Login First\r\n");
  state_ = POP_STATE_AUTH;
  candidate_.reset();
  CountFailure();
  return false;
}

bool CPOPSession::ReadMailbox(MaildropListing& box) {
  StoreStatus status = maildrop_->Read(box);
  if (status.ok()) return true;
  WriteSessionLog("Mailbox of '%s' not readable: %s", userName_.c_str(), StoreErrorName(status.error));
  SendReply("-ERR Couldn't access index file.\r\n");
  return false;
}

const MaildropMessage* CPOPSession::FindMessage(const MaildropListing& box, std::optional<std::int32_t> number) {
  const MaildropMessage* message = number ? box.Find(*number) : nullptr;
  if (message == nullptr) SendReply("-ERR No such message\r\n");
  return message;
}

// The reader of a message's stored text; null after replying why there is none.
std::optional<MailFileReader> CPOPSession::OpenMessage(const MaildropListing& box, const MaildropMessage& message) {
  MailFileReader reader;
  if (!box.box.OpenMessage(message.record.number, reader).ok()) {
    SendReply("-ERR Couldn't access index file.\r\n");
    return std::nullopt;
  }
  return reader;
}

bool CPOPSession::Measure(const MaildropListing& box, const MaildropMessage& message, std::int64_t& size) {
  StoreStatus status = maildrop_->SentSize(box, message, size);
  if (status.ok()) return true;
  WriteSessionLog("Mailbox of '%s' not readable: %s", userName_.c_str(), StoreErrorName(status.error));
  SendReply("-ERR Couldn't access index file.\r\n");
  return false;
}

bool CPOPSession::MeasureAll(const MaildropListing& box, std::string* lines, std::int64_t& total) {
  total = 0;
  for (const MaildropMessage& message : box.messages) {
    std::int64_t size = 0;
    if (!Measure(box, message, size)) return false;
    total += size;
    if (lines != nullptr) AppendListLine(*lines, message.number, static_cast<long>(size));
  }
  return true;
}

// ---- login -------------------------------------------------------------------------

void CPOPSession::CmdUser() {
  const std::string& argument = command_.argument;
  if (argument.empty()) {
    SendReply("-ERR Missing Arguement\r\n");
    return;
  }
  if (LockedOut()) {
    CmdQuit();
    return;
  }
  // "user/domain" names the domain; a bare name (or one that starts with the
  // slash) belongs to the domain of the address the client connected to.
  DomainKey domain;
  std::size_t slash = argument.find('/');
  if (slash != std::string::npos && slash > 0) {
    userName_ = argument.substr(0, slash);
    domain = {DomainKey::By::kName, argument.substr(slash + 1)};
  } else {
    userName_ = argument;
    unsigned port = 0;
    domain.by = DomainKey::By::kAddress;
    if (!GetSockName(domain.value, port)) WriteSessionLog("Error in SockName. %d", GetLastError());
  }

  PopAccount account;
  UserOutcome outcome = PopLogin(frame_.Database()).FindAccount(userName_, domain, account);
  if (outcome != UserOutcome::kAccepted) {
    // A refused name also drops the one accepted before: a PASS must follow a new USER.
    candidate_.reset();
    if (state_ == POP_STATE_USER) state_ = POP_STATE_AUTH;
  }
  switch (outcome) {
    case UserOutcome::kNoDomain:
      SendReply("-ERR Sorry, error determining domain.\r\n");
      break;
    case UserOutcome::kNoMailbox:
      SendReply("-ERR Sorry, no mailbox for %s here.\r\n", userName_.c_str());
      CountFailure();
      break;
    case UserOutcome::kAutoResponder:
      SendReply("-ERR Sorry, mailbox %s is an auto responder.\r\n", userName_.c_str());
      CountFailure();
      break;
    case UserOutcome::kDisabled:
      SendReply("-ERR Sorry, User %s's account has been disabled. Contact SysAdmin for more info.\r\n",
                userName_.c_str());
      CountFailure();
      break;
    case UserOutcome::kAccepted:
      candidate_ = account;
      SendReply("+OK\r\n");
      frame_.NotifyClientAdded(CurrentThreadHandle(), account.userId);
      if (switches_.logPop3) LogEvent("POP3");
      state_ = POP_STATE_USER;
      break;
  }
}

void CPOPSession::CmdPass() {
  if (state_ == POP_STATE_AUTH) {
    SendReply("-ERR Must give USER command first.\r\n");
    return;
  }
  if (command_.argument.empty()) {
    SendReply("-ERR Missing Arguement\r\n");
    return;
  }
  if (LockedOut()) {
    CmdQuit();
    return;
  }
  if (!candidate_) {
    SendReply("-ERR Must give USER command first.\r\n");
    return;
  }
  // Nothing is looked up now: the password is checked when the answer goes
  // out, against the account as it is then, so a login answered after the
  // account was deleted, made anew, disabled or given another password is
  // refused, never let into what the account has become.
  AnswerPassword([this, password = command_.argument] { return AnswerLogin(password); });
}

// The answer waits for its turns (the client address's, then the account's
// unless the address logged in to it before), right or wrong alike, so that
// guessing passwords is slow however many connections and addresses the
// guesser uses and the time of the answer does not give it away; the session
// takes no command meanwhile.
void CPOPSession::AnswerPassword(std::function<bool()> answer) {
  // Failures count per account too: by its ID, however USER named it.
  const std::string account = "user " + std::to_string(candidate_->userId);
  auto send = [this, answer = std::move(answer)] {
    Thread().TouchActivity();  // the idle time counts from the answer, not from the wait's start
    const bool loggedIn = answer();
    Pump();
    return loggedIn;
  };
  loginDelay_.AnswerPassword(frame_.LoginPenalties(), peerAddress_, account, std::move(send));
}

// An account that changed while the answer waited gets the wrong password's
// answer, word for word, and counts as a failure the same way: what the
// client sees cannot tell a guess from an account that changed.
bool CPOPSession::AnswerLogin(const std::string& password) {
  PopAccount account;
  switch (PopLogin(frame_.Database()).CheckLogin(*candidate_, password, account)) {
    case PasswordOutcome::kDatabaseError:
      state_ = POP_STATE_AUTH;
      candidate_.reset();
      SendReply("-ERR Couldn't get password.\r\n");
      return false;
    case PasswordOutcome::kNoAccount:
    case PasswordOutcome::kWrong:
      WriteSessionLog("Invalid Login. Password Attempt for '%s': %s", candidate_->storedName.c_str(), kMaskedPassword);
      state_ = POP_STATE_AUTH;
      candidate_.reset();
      CountFailure();
      SendReply("-ERR Invalid login\r\n");
      return false;
    case PasswordOutcome::kAccepted:
      break;
  }
  candidate_ = account;
  OpenMaildrop(account.storedName);
  return true;  // the password was right, even when the maildrop cannot be had now
}

void CPOPSession::OpenMaildrop(const std::string& storedName) {
  // The mailbox is named by the account's stored name, never by the typed one.
  auto mailbox = MailboxFile::For(candidate_->directory, candidate_->storedName);
  if (!mailbox) {
    SendReply("-ERR Error Opening Mailbox\r\n");
    return;
  }
  // A new login starts without marks: marks made on another mailbox never apply
  // to this one; and it lets go of the maildrop held before.
  maildrop_.reset();
  // One session at a time owns a maildrop, or two could hand out (and delete)
  // the same messages; deliveries still append meanwhile.
  MailboxLock held;
  StoreStatus locked = held.AcquireMaildrop(*mailbox, LockWait::Once());
  if (!locked.ok()) {
    WriteSessionLog("Maildrop of '%s' not locked: %s", storedName.c_str(), StoreErrorName(locked.error));
    state_ = POP_STATE_USER;  // still authorizing: PASS may be tried again
    SendReply(locked.error == StoreError::kBusy ? "-ERR Maildrop already locked.\r\n"
                                                : "-ERR Error Opening Mailbox\r\n");
    return;
  }
  maildrop_.emplace(std::move(*mailbox), frame_.Waits(), std::move(held));
  SendReply("+OK Maildrop locked and ready\r\n");
  WriteSessionLog("User '%s' has successfully logged in.", storedName.c_str());
  state_ = POP_STATE_TRANSACTION;
  failures_ = 0;
}

// ---- commands of any state ---------------------------------------------------------

void CPOPSession::CmdNoop() { SendReply("+OK\r\n"); }

void CPOPSession::CmdRset() {
  if (maildrop_) maildrop_->ClearMarks();
  SendReply("+OK\r\n");
}

void CPOPSession::CmdQuit() {
  if (Ending()) {
    // A time-out of a session whose goodbye could not be sent yet.
    FinishSession();
    return;
  }
  if (maildrop_ && maildrop_->HasMarks()) {
    StoreStatus status = maildrop_->ApplyMarks();
    if (!status.ok()) {
      WriteSessionLog("Deleted messages of '%s' not removed: %s", userName_.c_str(), StoreErrorName(status.error));
      SendReply("-ERR some deleted messages not removed\r\n");
      EndSession();
      return;
    }
  }
  // Let go before the goodbye leaves: a client may log in again as soon as it reads it.
  maildrop_.reset();
  SendReply("+OK Closing connection. Goodbye.\r\n");
  EndSession();
}

// ---- mailbox commands --------------------------------------------------------------
// Counts are those of the messages present. Sizes are the octets RETR sends for
// them: the stored text without its envelope line (see Measure).

void CPOPSession::CmdStat() {
  if (!RequireLogin()) return;
  MaildropListing box;
  if (!ReadMailbox(box)) return;
  if (box.messages.empty()) {
    WriteSessionLog("User '%s' has no mail.", userName_.c_str());
    SendReply("+OK 0 0\r\n");
    return;
  }
  std::int64_t total = 0;
  if (!MeasureAll(box, nullptr, total)) return;
  const auto count = static_cast<long>(box.messages.size());
  const auto size = static_cast<long>(total);
  WriteSessionLog("User '%s' requested stats: %ld message(s) (%ld octets)", userName_.c_str(), count, size);
  SendReply("+OK %ld %ld\r\n", count, size);
}

void CPOPSession::CmdList() {
  if (!RequireLogin()) return;
  MaildropListing box;
  if (!ReadMailbox(box)) return;
  if (!command_.argument.empty()) {
    const MaildropMessage* message = FindMessage(box, ParseMessageNumber(command_.argument));
    std::int64_t size = 0;
    if (message != nullptr && Measure(box, *message, size)) {
      SendReply("+OK %ld %ld\r\n", static_cast<long>(message->number), static_cast<long>(size));
    }
    return;
  }
  if (box.messages.empty()) {
    WriteSessionLog("User '%s' has no mail.", userName_.c_str());
    SendBlock("+OK 0 Messages (0 octets)\r\n.\r\n");
    return;
  }
  std::string lines;
  std::int64_t total = 0;
  if (!MeasureAll(box, &lines, total)) return;
  const auto count = static_cast<long>(box.messages.size());
  const auto size = static_cast<long>(total);
  WriteSessionLog("User '%s' has %ld message(s) (%ld octets)", userName_.c_str(), count, size);
  char head[80];
  std::snprintf(head, sizeof head, "+OK %ld message(s) (%ld octets)\r\n", count, size);
  SendBlock(head + lines + ".\r\n");
}

void CPOPSession::CmdUidl() {
  if (!RequireLogin()) return;
  MaildropListing box;
  if (!ReadMailbox(box)) return;
  if (!command_.argument.empty()) {
    const MaildropMessage* message = FindMessage(box, ParseMessageNumber(command_.argument));
    if (message != nullptr) {
      SendReply("+OK %ld %ld\r\n", static_cast<long>(message->number), static_cast<long>(message->record.id));
    }
    return;
  }
  if (box.messages.empty()) {
    SendReply("-ERR No such message\r\n");
    return;
  }
  std::string text = "+OK\r\n";
  for (const MaildropMessage& message : box.messages) AppendListLine(text, message.number, message.record.id);
  text += ".\r\n";
  SendBlock(std::move(text));
}

void CPOPSession::CmdRetr() {
  if (!RequireLogin()) return;
  if (command_.argument.empty()) {
    SendReply("-ERR Missing argument\r\n");
    return;
  }
  MaildropListing box;
  if (!ReadMailbox(box)) return;
  const MaildropMessage* message = FindMessage(box, ParseMessageNumber(command_.argument));
  if (message == nullptr) return;
  std::int64_t size = 0;
  if (!Measure(box, *message, size)) return;
  auto reader = OpenMessage(box, *message);
  if (!reader) return;
  SendReply("+OK %ld octets\r\n", static_cast<long>(size));
  StartStream(MessageStream::Whole(std::move(*reader)));
}

void CPOPSession::CmdTop() {
  if (!RequireLogin()) return;
  auto arguments = ParseTopArguments(command_.argument);
  if (!arguments) {
    SendReply("-ERR Missing argument\r\n");
    return;
  }
  MaildropListing box;
  if (!ReadMailbox(box)) return;
  const MaildropMessage* message = FindMessage(box, arguments->message);
  if (message == nullptr) return;
  auto reader = OpenMessage(box, *message);
  if (!reader) return;
  SendReply("+OK Top of Message follows\r\n");
  StartStream(MessageStream::Top(std::move(*reader), arguments->lines));
}

void CPOPSession::CmdDele() {
  if (!RequireLogin()) return;
  if (command_.argument.empty()) {
    SendReply("-ERR Missing argument\r\n");
    return;
  }
  MaildropListing box;
  if (!ReadMailbox(box)) return;
  const MaildropMessage* message = FindMessage(box, ParseMessageNumber(command_.argument));
  if (message == nullptr) return;
  if (maildrop_->IsMarked(message->record.id)) {
    SendReply("-ERR message %s already marked for deletion\r\n", command_.argument.c_str());
    return;
  }
  maildrop_->Mark(message->record.id);
  SendReply("+OK message %s marked for deletion\r\n", command_.argument.c_str());
}

}  // namespace ostrane
