#pragma once

// The server side of one SMTP connection, on its own session thread.
//
// The greeting is queued at construction and goes out at the first FD_WRITE,
// when the connection is also examined: the caller's address and name, the
// receiving domain (the [Domain] row of the address the caller reached) and
// the ban rules of that domain. Received bytes are kept in a LineReader and
// become lines (SmtpLineAssembler); command lines are dispatched through the
// command table to the Cmd handlers, message lines go to the spool file, and the
// end of a message delivers it to local mailboxes, the outgoing queue, forward
// targets and auto-responders. Replies wait in a ReplyQueue and are sent as the
// socket takes them; SessionEnd closes the connection.
//
// The member functions are spread over several files: MailSession.cpp (the
// connection, replies, lines, dispatch and close path), SmtpEnvelopeCommands.cpp,
// SmtpHelpCommand.cpp, SmtpDataCommand.cpp, SmtpLocalDelivery.cpp,
// SmtpForwarding.cpp, SmtpEvents.cpp and SmtpCommandTable.cpp.

#include "records/AccountType.h"
#include "records/DatabasePool.h"
#include "serverhost/LineReader.h"
#include "serverhost/ReplyQueue.h"
#include "serverhost/ServerSession.h"
#include "serverhost/SessionEnd.h"
#include "smtp/MessageHeaderScan.h"
#include "smtp/SmtpLineAssembler.h"
#include "smtp/SmtpSwitches.h"
#include "mailstore/FileHandle.h"
#include "mailstore/MailboxLock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrane {

class CDBException;
class CDatabase;
class CMainFrame;
class CSessionThread;

// Event-log action codes of the SMTP server.
namespace event_action {
inline constexpr char kConnect[] = "CONN";
inline constexpr char kBanned[] = "BANN";
inline constexpr char kSmtp[] = "SMTP";
inline constexpr char kData[] = "DATA";
inline constexpr char kDisconnect[] = "DCON";
inline constexpr char kError[] = "ERRO";
}  // namespace event_action

class CMailSession : public CServerSession, private SmtpLineSink {
 public:
  static constexpr int kStateConnected = 0;
  static constexpr int kStateGreeted = 1;
  static constexpr int kStateSender = 2;
  static constexpr int kStateRecipients = 3;
  static constexpr int kStateData = 4;  // collecting DATA: the longer idle limit applies
  static constexpr int kStateMessageDone = 5;
  // Recipients one transaction takes; RCPT answers 452 past them and the
  // client sends the rest in another transaction. Local delivery holds every
  // local recipient's mailbox open at once (three descriptors each), so the
  // count bounds what one message can take from the process's descriptors;
  // 100 is the least a server must take.
  static constexpr int kMostRecipients = 100;

  // At most this many bytes are read from the socket at a time.
  static constexpr std::size_t kReceiveBufferSize = 4096;
  static constexpr std::size_t kWordMax = 10;
  static constexpr std::size_t kArgumentMax = 100;

  // A message refused for a local failure that may pass: the sender tries again later.
  static constexpr char kLocalError[] = "451 Requested action aborted: local error in processing.\r\n";

  CMailSession(CSessionThread& thread, CMainFrame& frame, const SmtpSwitches& switches);
  ~CMailSession() override;

  // ---- command handlers (the command table's entries) -------------------------------
  void CmdData();
  void CmdEhlo();
  void CmdExpn();
  void CmdHelo();
  void CmdHelp();
  void CmdMail();
  void CmdNoop();
  void CmdQuit() override;
  void CmdRcpt();
  void CmdRset() override;
  void CmdSaml();
  void CmdSend();
  void CmdSoml();
  void CmdTurn();
  void CmdVrfy();

  int State() const override { return state_; }

  // A forced end says only its 421 and closes: a message not finished is
  // given up without a further reply that a client could read as acceptance.
  void ForceEnd(const std::string& reply) override;

  // The close path, done once: closes the spool and the socket, tells the
  // console and the main window, and ends the session thread.
  void KillConnWnd();

  // True when the first rule of `domainId` (in [Sequence] order) whose ranges
  // hold `callerIp` blocks it. Throws CDBException.
  bool CheckBanRules(long domainId, const std::string& callerIp);

  // The date text of the banner, the "From ???@???" and the Received lines:
  // "%a, %d %b %Y %H:%M:%S" and the zone as "-0500 EST" ("+" east of UTC).
  static std::string FormatDate();

  // The first word of a command line (at most kWordMax characters) and its
  // argument (at most kArgumentMax characters, from the first non-blank after
  // the word; the rest of a longer word begins it).
  static void ParseVerb(const std::string& line, std::string& word, std::string& argument);

 protected:
  void OnSend(int errorCode) override;
  void OnReceive(int errorCode) override;
  void OnClose(int errorCode) override;
  void QueueReply(std::string reply) override;

 private:
  struct LocalRecipient {
    std::string user;  // the stored account name
    std::string directory;
  };
  struct AutoResponder {
    std::string user;  // the stored account name
    long accountId = 0;
    std::string directory;
    std::string domain;  // reached through a forward: its domain (else the receiving domain)
  };
  // A recipient's account as the database knows it.
  struct Account {
    long id = 0;
    std::string user;
    unsigned char type = AccountUser;
    long diskLimit = 0;
    bool storeToDisk = false;
  };

  // ---- SmtpLineSink ---------------------------------------------------------------
  bool CollectingData() const override { return state_ == kStateData; }
  // No more lines while the client leaves its replies unread.
  bool Accepting() const override { return !end_.Finished() && !output_.Full(); }
  void OnCommandLine(const std::string& line) override;
  void OnDataLine(const std::string& line) override;
  void OnEndOfData() override;
  void OnOverflow(bool inData) override;
  void OnDiscardedLine() override;

  // ---- connection (MailSession.cpp) ----------------------------------------------
  // Hands the received lines on; stops reading input while the replies wait unread.
  void DrainInput();
  void ExamineConnection();
  void LookUpCallerName();
  void FindReceivingDomain();
  // Sends `text` followed by CR LF, whole (for replies carrying database or peer text).
  void SendLine(std::string text);
  void ReplyDatabaseError(const CDBException& e);
  // The session's own connection for its lookups, opened at first use (so
  // sessions never wait for each other on one connection). Throws CDBException.
  CDatabase& SessionDatabase();

  // ---- envelope (SmtpEnvelopeCommands.cpp) ---------------------------------------
  void Greet(const char* emptyArgumentReply);
  void StartTransaction();
  // The argument's address after "<keyword>:"; nothing after the reply was sent.
  std::optional<std::string> PathArgument(const char* keyword, const char* usage, const char* emptyReply);
  bool IsSenderBlocked(long domainId, const std::string& sender);
  bool WithinDiskLimit(const std::string& user, const std::string& directory, long limit) const;
  // The value a recipient's domain is matched with: the address of its first
  // mail host, or the domain when it has none with an address; nothing when
  // the server's stop ended the lookup.
  std::optional<std::string> MatchValue(const std::string& fullAddress, const std::string& domain) const;
  void AcceptLocalRecipient(CDatabase& db, const Account& account, const std::string& directory);
  void AddLocal(const std::string& user, const std::string& directory);
  void AddForwardTargets(CDatabase& db, long accountId);
  // The [Forwards] addresses of a forward account. Throws CDBException.
  static std::vector<std::string> ForwardTargets(CDatabase& db, long accountId);
  void NotImplementedAfterHelo();
  void FreeRecipientLists();

  // ---- DATA (SmtpDataCommand.cpp) ------------------------------------------------
  void WriteDataLine(const std::string& line);
  bool FlushSpool();
  void CloseSpool();
  // Empties the spool file between messages; it is kept for the session's next
  // message and, when the session ends, for a later session (SpoolRecycler).
  void DeleteSpool();
  void RetireSpool();
  // Opens the spool, creating it (or claiming a kept one) when it is not on disk.
  int OpenSpool(int extraFlags);
  void EndOfMessage();
  bool CreateSpool();
  // The reply when the spool cannot be made or written (errno `sysError`).
  void ReplySpoolFailure(int sysError);
  std::string ReceivedLine(const std::string& forWhom) const;
  std::string ReceivingAddressNumber() const;

  // ---- local delivery (SmtpLocalDelivery.cpp) ------------------------------------
  // Up to 50 s, ended early when the server stops.
  LockWait MailboxLockWait() const;
  // nullptr when every recipient got the message, else the reply for the failure.
  const char* DeliverLocal();

  // ---- forwards and auto-replies (SmtpForwarding.cpp) ----------------------------
  // Where a forward copy or an automatic reply goes.
  struct Target {
    bool local = false;    // the domain is served at the receiving address
    bool exists = false;   // ... and has the account
    bool unknown = false;  // the database could not be asked: neither is known
    LocalRecipient mailbox;
    Account account;
  };
  // A forward copy, automatic reply or notice written to the queue directory
  // but not yet handed to delivery: the message's answer is not given yet.
  struct PendingCopy {
    std::uint32_t number = 0;
    std::optional<LocalRecipient> mailbox;  // a copy for a local mailbox (the queue file is its fallback)
    long responderId = 0;                   // an automatic reply: its answered sender is noted
  };
  // Writes the forward copies and automatic replies of the message; false
  // when one could not be written (the message must then be refused for now).
  bool PrepareCopies();
  // Removes the copies written (the message was refused after all).
  void DiscardCopies();
  // Appends the queue numbers of the copies written.
  void CopyNumbers(std::vector<std::uint32_t>& numbers) const;
  // The message was taken and its copies renamed to their queue names: local
  // copies go into their mailboxes, the others to delivery.
  void ReleaseCopies();
  bool ForwardAll();
  // `steps`: the forward accounts the copy has gone through (the recipient's one is 1).
  bool ForwardMessage(const std::string& address, int steps);
  bool AutoReplyAll();
  bool SendAutoReply(const AutoResponder& responder);
  // Tells the sender that the copy for `recipient` is not made (never to "<>"
  // or a mail daemon); false when the notice could not be written.
  bool QueueNotice(const std::string& recipient, const std::string& failureLine);
  Target FindTarget(const std::string& domain, const std::string& user);
  // Writes the forward copy for `address`, to go into `target`'s mailbox when `intoMailbox`.
  bool QueueCopy(const std::string& address, const Target& target, bool intoMailbox);
  // The lines of the received message for a forward copy: its trace and header
  // lines without "From ???@???" and "To:" fields (with their continuation
  // lines), "To: <address>", the body.
  bool ForwardBody(const std::string& address, std::vector<std::string>& lines) const;
  // Writes a composed message as a pending copy; false after the error event.
  bool QueueComposed(const std::vector<std::string>& head, const std::vector<std::string>& body,
                     PendingCopy copy);

  // ---- events (SmtpEvents.cpp) ---------------------------------------------------
  void LogEvent(const char* action, const std::string& info = {});
  void LogError(const std::string& info);

  CMainFrame& frame_;
  SmtpSwitches switches_;
  int state_ = kStateConnected;

  ReplyQueue output_;
  // Received bytes not yet made into lines.
  LineReader input_{SmtpLineAssembler::kCommandRule};
  SessionEnd end_;

  DatabasePool::Lease database_;  // lent for one command or message at a time
  SmtpLineAssembler assembler_;
  std::string word_;
  std::string argument_;

  bool firstSend_ = true;
  // Input stopped because the replies wait unread: the socket's read
  // notification is off until the queue has shrunk (see OnSend).
  bool inputPaused_ = false;
  bool banned_ = false;
  bool silentReset_ = false;

  std::string callerIp_;
  std::string callerDomain_;
  std::string heloText_;
  std::string localHost_;
  std::string sender_;
  std::string receivingAddress_;
  std::string receivingDomainName_;
  std::string receivingDir_;
  long receivingDomainId_ = 0;

  std::string spoolPath_;
  FileHandle spool_;            // open while DATA lines are written
  std::string spoolPending_;    // DATA lines not yet written to the spool
  bool spoolOpenAtFirstLine_ = true;
  bool spoolWriteFailed_ = false;
  bool spoolHasRecipientLine_ = false;  // the spool has line 3 (some local or remote recipient)
  bool spoolOnDisk_ = false;            // the spool file exists (emptied between messages)
  bool spoolEmpty_ = false;             // emptied since it was last opened for writing

  std::vector<LocalRecipient> local_;
  std::vector<std::string> remote_;
  std::vector<std::string> forwards_;
  std::vector<AutoResponder> autoResponders_;
  MessageHeaderScan header_;               // of the message being received
  std::vector<PendingCopy> copies_;        // written for the message at its end, not yet released
  std::vector<std::string> forwarded_;     // addresses given a forward copy of this message
  int accepted_ = 0;  // recipients answered with 250 since the last reset
};

}  // namespace ostrane
