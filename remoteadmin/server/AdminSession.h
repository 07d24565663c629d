#pragma once

// The administration session of one connection: the administration protocol
// on its own session thread. Lines are assembled from the printable characters
// received, looked up by their command word in the AdminCommandTable and
// handed to the command's handler, which checks the command's preconditions in
// a fixed order and answers with "+ " or "- " lines from a reply queue.
//
// The database work of the commands goes through the session's own
// connection, opened when a command after the login first needs it, so a
// command waiting on a locked database holds up only its own session;
// commands that write do so in one transaction. The login borrows a
// connection from the server's pool for its check: a session that has not
// logged in holds none.

#include "records/AccountType.h"
#include "records/DatabasePool.h"
#include "remoteadmin/AdminProtocol.h"
#include "serverhost/CommandTable.h"
#include "serverhost/DelayedReply.h"
#include "serverhost/LineReader.h"
#include "serverhost/ReplyQueue.h"
#include "serverhost/ServerSession.h"
#include "serverhost/SessionConnection.h"
#include "serverhost/SessionEnd.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ostrane {
class CDatabase;
struct ManagedServer;
}

namespace ostrane::dunmere {

class CMainFrame;

// One domain an administrator may lock, in the order DOMAIN lists them.
struct DomainEntry {
  long id = 0;
  std::string name;
};

class CAdminSession : public CServerSession {
 public:
  enum : int { ADMIN_STATE_AUTH = 0, ADMIN_STATE_USER = 1, ADMIN_STATE_LOGGED_IN = 2 };

  static constexpr std::size_t kLineMax = remoteadmin::kLineMax;
  static constexpr std::size_t kReceiveBufferSize = 2048;

  CAdminSession(CSessionThread& thread, CMainFrame& frame);
  ~CAdminSession() override;

  void CmdRset() override;
  void CmdQuit() override;
  int State() const override { return state_; }
  bool AwaitingTurn() const override { return loginDelay_.Pending(); }

  // ---- the commands of the AdminCommandTable ------------------------------------------
  void CmdAddAr();
  void CmdAddDomain();
  void CmdAddFwd();
  void CmdAddUser();
  void CmdChAdmin();
  void CmdChPass();
  void CmdDelDomain();
  void CmdDelUser();
  void CmdDomain();
  void CmdEditAr();
  void CmdEditFwd();
  void CmdEditUser();
  void CmdGetInfo();
  void CmdHelp();
  void SendSystemInfo();  // INFO
  void CmdInsertAr();
  void CmdInsertFwd();
  void CmdList();
  void CmdNoop();
  void CmdNs();
  void CmdPass();
  void CmdQueAr();
  void CmdQueFwd();
  void CmdRestart();
  void CmdStop();
  void CmdUser();

 protected:
  void OnSend(int errorCode) override;
  void OnReceive(int errorCode) override;
  void OnClose(int errorCode) override;
  void QueueReply(std::string reply) override;

 private:
  // Preconditions a command checks, always in this order.
  enum Need : unsigned {
    kFull = 1,      // "- Only Admin can use this Function."
    kLogin = 2,     // "- Invalid Sequence."
    kAccount = 4,   // "- Invalid Sequence."
    kLock = 8,      // "- You must first have a domain locked. Try HELP DOMAIN."
    kArgument = 16  // "- Missing Arguement" (or the command's own text)
  };

  // ---- line handling and replies (AdminSession.cpp) ------------------------------------
  // Runs the complete lines received, until the replies wait unread (input pauses).
  void RunReceivedLines();
  void ProcessLine(const std::string& line);
  bool Meets(unsigned needs, const char* missingArgumentReply = "- Missing Arguement\r\n");
  // Queues a reply whose trace line shows `traced` instead (a reply that carries a password).
  void QueueReplyTraced(std::string reply, const std::string& traced);
  void StartClosing();  // closes once every queued reply has left
  void EndSession();    // closes now; the main window hears of it after the running command

  // Runs `work` on the session's connection (opened on first use). A database
  // error answers "- <error text>", drops the connection and ends the command; with `writes` the work runs in
  // one transaction, rolled back on an error (work that takes its own passes false).
  // True when the work ran (and, with `writes`, was committed) without a database error.
  bool RunDatabaseCommand(bool writes, const std::function<void(CDatabase&)>& work);
  // Runs `answer` once the turn of the client address and of `account` has
  // come (LoginPenalty); `answer` returns true when it logged in.
  void AnswerPassword(const std::string& account, std::function<bool()> answer);
  // True while the session takes no command lines: its replies wait unread or a
  // password's answer waits for its turn.
  bool InputHeld() const { return output_.Full() || loginDelay_.Pending(); }
  // Runs the lines kept while input was held, then reads on.
  void ResumeInput();
  // While a password's answer waits: reads what comes and keeps it, or ends
  // the session when the client has gone or sends more than is kept.
  void HoldInput();

  // ---- login and the accounts (AdminSessionAccounts.cpp) --------------------------------
  // The key the answer to a PASS for the USER name waits its turn under: the
  // full administrator, a domain administrator's account by its ID, or else
  // the name as given; `domainAccountId` gets the ID of the domain account
  // the name finds (0: none). False after answering a database failure.
  bool LoginAccountKey(std::string& account, long& domainAccountId);
  // The answer to PASS `password`, checked when it goes out against the
  // administrator or account as it is then, and still the one the name found
  // when PASS came. True when it logged in.
  bool AnswerLogin(const std::string& account, long domainAccountId, const std::string& password);
  void StartLoggedInSession(bool fullAdmin);
  // RunDatabaseCommand for the commands on the locked domain's accounts: the
  // work runs only while the locked domain still exists; otherwise the answer
  // says it is gone and nothing is done (false).
  bool RunInLockedDomain(bool writes, const std::function<void(CDatabase&)>& work);
  // False after answering "not found" when the current account or its domain is gone.
  bool CurrentAccountExists(CDatabase& db);
  bool CheckAccountLimit(CDatabase& db, long becomingOrdinary = 0);
  bool IsDuplicateUser(CDatabase& db, const std::string& name);
  long AddAccount(CDatabase& db, AccountType type, const std::string& name, const std::string* password,
                  bool disabled);
  // AddAccount once the locked domain may take one more account.
  long AddAccountWithinLimit(CDatabase& db, AccountType type, const std::string& name, const std::string* password,
                             bool disabled);
  long EditAccount(CDatabase& db, AccountType type, const std::string& name, const std::string* password,
                   bool disabled);
  using AccountWrite = long (CAdminSession::*)(CDatabase&, AccountType, const std::string&, const std::string*, bool);
  // ADD... and EDIT... of an account of `type`: the argument checked (a name
  // alone for an auto-responder, else "<name> <password> <#>"; `formReply`
  // when it does not fit), then `write` as one database command. The
  // account's ID, or 0 after the failure reply.
  long RunAccountCommand(AccountType type, const char* formReply, AccountWrite write);
  bool ChangePassword(CDatabase& db, const std::string& name, const std::string& password);
  bool DeleteUser(CDatabase& db, const std::string& name);
  void SendAccountInfo(CDatabase& db, const std::string& name);
  void MakeCurrentAccount(long accountId, std::vector<std::string>* queueToEmpty);
  void ClearCurrentAccount();

  // ---- domains and system settings (AdminSessionDomains.cpp) ----------------------------
  std::vector<DomainEntry> DomainsOfThisAdministrator(CDatabase& db);

  // ---- server control (AdminSessionServers.cpp) -----------------------------------------
  void ControlServer(bool restart);
  void StopServer(const ManagedServer& server);
  // The new server's process, 0 when it could not be started.
  pid_t StartServer(const ManagedServer& server);
  bool StopNtService(const ManagedServer& server);
  bool StartNtService(const ManagedServer& server);

  CMainFrame& frame_;
  std::string version_;

  // Protocol state.
  int state_ = ADMIN_STATE_AUTH;
  bool fullAdmin_ = false;
  std::string userName_;
  int failedLogins_ = 0;
  long domainAdminUserId_ = 0;
  std::string lockedDomainName_;
  long lockedDomainId_ = 0;
  long currentAccountId_ = 0;
  bool haveCurrentAccount_ = false;
  std::vector<std::string> forwardQueue_;
  std::vector<std::string> autoResponderQueue_;
  std::string argument_;  // of the command being handled

  // Command lines end at CR; only printable characters make them up.
  LineReader input_{LineRule{kLineMax}};
  ReplyQueue output_;
  // Input stopped because the replies wait unread (the socket's read
  // notification is off until the queue has shrunk, see OnSend) or because a
  // password's answer waits (what comes is kept meanwhile, see HoldInput).
  bool inputPaused_ = false;
  DelayedReply loginDelay_;
  // The session's own database connection, opened at the first command that
  // needs it (all of them need a login; the login itself borrows from the pool).
  SessionConnection database_;
  SessionEnd end_;
};

// The 28 commands, sorted by word.
using AdminCommand = CommandEntry<CAdminSession>;
extern const std::array<AdminCommand, 28> AdminCommandTable;

}  // namespace ostrane::dunmere
