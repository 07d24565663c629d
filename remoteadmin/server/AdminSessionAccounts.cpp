// The domain-administrator login and the account commands: ADDUSER, ADDFWD,
// ADDAR, EDITUSER, EDITFWD, EDITAR, CHPASS, GETINFO, LIST, DELUSER and the
// forward and auto-responder chains (QUEFWD/INSERTFWD, QUEAR/INSERTAR).
// Every value from the client reaches SQL only through FormatFilter, which
// escapes it, so a quote in a name is an ordinary character.

#include "platform/diag/ServerMessageBox.h"
#include "records/AccountFiles.h"
#include "records/Database.h"
#include "records/DBException.h"
#include "records/DomainList.h"
#include "records/Domains.h"
#include "records/FastUserLookup.h"
#include "records/ForwardList.h"
#include "records/OsAdminProps.h"
#include "records/OsUserProps.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"
#include "remoteadmin/server/AdminArguments.h"
#include "remoteadmin/server/AdminSession.h"
#include "remoteadmin/server/MainFrame.h"
#include "serverhost/TraceLog.h"

#include <cstdio>
#include <optional>

namespace ostrane::dunmere {
namespace {

constexpr char kNotAdded[] = "- Could not append new data to database. User NOT added.\r\n";
constexpr char kNotFoundNotUpdated[] = "- Could not find user in the database. User NOT updated.\r\n";
constexpr char kLimitReached[] = "- Maximum amount of Accounts already reached. You can not add anymore.\r\n";

constexpr char kAddUserForm[] = "- Couldn't parse arguments. Please send in the form ADDUSER <user> <password> <#>\r\n";
constexpr char kAddFwdForm[] =
    "- Couldn't parse arguments. Please send in the form ADDFWD <name> <pass> <disable(1,0)>\r\n";
constexpr char kAddArForm[] = "- Couldn't parse arguments. Please send in the form ADDAR <name>\r\n";
constexpr char kEditUserForm[] = "- Couldn't parse arguments. Please send in the form EDITUSER <user> <password> <#>\r\n";
constexpr char kEditArForm[] = "- Couldn't parse arguments. Please send in the form EDITAR <name>\r\n";
constexpr char kChPassForm[] = "- Couldn't parse arguments. Please send in the form CHPASS <user> <password>\r\n";
constexpr char kDelUserForm[] = "- Couldn't parse arguments. Please send in the form DELUSER <user>\r\n";

// "%s %s %d" with an account name the server may write.
std::optional<NamePasswordNumber> AccountForm(const std::string& argument) {
  auto form = ParseNamePasswordNumber(argument);
  if (!form || !IsAcceptableAccountName(form->name)) return std::nullopt;
  return form;
}

const std::string& QueuedOrEmpty(const std::vector<std::string>& queue, std::size_t index) {
  static const std::string empty;
  return index < queue.size() ? queue[index] : empty;
}

}  // namespace

// ---- login --------------------------------------------------------------------------------

namespace {

struct Administrator {
  std::string name;
  std::string password;
};

// The full administrator's name and password as they are now.
Administrator ReadAdministrator(CDatabase& db) {
  OsAdminProps admin(&db, {"Name", "Password"});
  admin.Open();
  if (admin.IsEOF()) return {};
  return {admin.m_Name, admin.m_Password};
}

struct DomainAdminAccount {
  long id = 0;
  std::string password;
  bool remoteAdmin = false;
};

// The account "account@domain" names (the domain by its name or its address),
// whatever its password and rights.
std::optional<DomainAdminAccount> FindDomainAdminAccount(CDatabase& db, const std::string& userName) {
  std::size_t at = userName.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == userName.size()) return std::nullopt;
  std::string name = userName.substr(0, at);
  std::string domain = userName.substr(at + 1);
  CDomains domains(&db, {"ID"});
  domains.m_strFilter = FormatFilter("NAME = '%s' OR IP = '%s'", domain, domain);
  domains.Open();
  if (domains.IsEOF()) return std::nullopt;

  CFastUserLookup user(&db, {"ID", "Password", "RemoteAdmin"});
  user.m_strFilter = FormatFilter("USERNAME = '%s' AND DOMAINID = %ld", name, domains.m_ID);
  user.Open();
  if (user.IsEOF()) return std::nullopt;
  return DomainAdminAccount{user.m_ID, user.m_Password, user.m_RemoteAdmin};
}

constexpr char kFullAdminKey[] = "admin";

std::string DomainAdminKey(long id) { return "user " + std::to_string(id); }

}  // namespace

// Failures count per account too: the full administrator, a domain
// administrator's account by its ID, or else the name as given. Which one is
// decided by the name alone: were a right administrator's password to take
// another turn than a wrong one, guesses sent together would be answered at
// once exactly when one of them is right. The lookup borrows a connection from
// the server's pool and gives it back at once: a session holds a connection of
// its own only once logged in, so sessions that only guess cost none.
bool CAdminSession::LoginAccountKey(std::string& account, long& domainAccountId) {
  account = "name " + userName_;
  domainAccountId = 0;
  DatabasePool::Lease db;
  try {
    db = frame_.SessionDatabases().Acquire();
    if (auto found = FindDomainAdminAccount(*db, userName_)) {
      domainAccountId = found->id;
      account = DomainAdminKey(found->id);
    }
    const Administrator administrator = ReadAdministrator(*db);
    if (!administrator.name.empty() && userName_ == administrator.name) account = kFullAdminKey;
    return true;
  } catch (const CDBException& e) {
    if (db) db.Discard();
    SendReply("- %s\r\n", e.m_strError.c_str());
    return false;
  }
}

// The full administrator with the exact name and password the [Admin] row
// holds now, or an account allowed to administer remotely with its exact
// password, in both cases still the one the name was when PASS came: an
// account deleted and made anew under the name, or an administrator renamed,
// is not the one the answer waited for. Why a login fails is never told: a
// changed account, a wrong password and a database failure get the same answer
// and count as a failure alike.
bool CAdminSession::AnswerLogin(const std::string& account, long domainAccountId, const std::string& password) {
  bool fullAdmin = false;
  bool domainAdmin = false;
  long domainAdminId = 0;
  {
    DatabasePool::Lease db;
    try {
      db = frame_.SessionDatabases().Acquire();
      // Both are read whatever the password, so the work, and the time, is the same for a right and a wrong one.
      const Administrator administrator = ReadAdministrator(*db);
      const std::optional<DomainAdminAccount> found =
          domainAccountId != 0 ? FindDomainAdminAccount(*db, userName_) : std::nullopt;
      fullAdmin = account == kFullAdminKey && !administrator.name.empty() && userName_ == administrator.name &&
                  password == administrator.password;
      if (!fullAdmin && found) {
        domainAdminId = found->id;
        domainAdmin = found->id == domainAccountId && found->password == password && found->remoteAdmin;
      }
    } catch (const CDBException& e) {
      if (db) db.Discard();
      WriteSessionLog("Administrator login failed: %s\n", e.m_strError.c_str());
    }
  }
  if (domainAdmin) domainAdminUserId_ = domainAdminId;
  if (fullAdmin || domainAdmin) {
    StartLoggedInSession(fullAdmin);
    SendReply(fullAdmin ? "+ Full Admin Server Secured.... ready to proceed.\r\n"
                        : "+ Admin Server Secured.... ready to proceed.\r\n");
    return true;
  }
  state_ = ADMIN_STATE_AUTH;
  ++failedLogins_;
  SendReply("- Invalid Login.\r\n");
  return false;
}

// ---- the locked domain ------------------------------------------------------------------------

// The locked domain is the one DOMAIN locked, by its ID: once deleted it is
// gone, also when a domain of its name was added since (IDs are never reused).
// Checked inside the command's transaction, so a DELDOMAIN of another session
// either comes before the check or after the command's work.
bool CAdminSession::RunInLockedDomain(bool writes, const std::function<void(CDatabase&)>& work) {
  bool present = false;
  bool ran = RunDatabaseCommand(writes, [&](CDatabase& db) {
    CDomains domain(&db, {"ID"});
    domain.m_strFilter = FormatFilter("ID = %ld", lockedDomainId_);
    domain.Open();
    present = !domain.IsEOF();
    if (present) work(db);
  });
  if (ran && !present) {
    SendReply("- Domain \"%s\" no longer exists: nothing was done. Lock a domain again; try HELP DOMAIN.\r\n",
              lockedDomainName_.c_str());
  }
  return ran && present;
}

// The current account (of ADDFWD, ADDAR, EDITFWD, EDITAR) is still there, linked
// to a domain that is still there; otherwise answers that it is not found.
bool CAdminSession::CurrentAccountExists(CDatabase& db) {
  CQueryUsers account(&db, {"UserID", "DomainID"});
  account.m_strFilter = FormatFilter("UserID = %ld", currentAccountId_);
  account.Open();
  bool present = !account.IsEOF();
  if (present) {
    CDomains domain(&db, {"ID"});
    domain.m_strFilter = FormatFilter("ID = %ld", account.m_DomainID);
    domain.Open();
    present = !domain.IsEOF();
  }
  if (!present) SendReply(kNotFoundNotUpdated);
  return present;
}

// ---- adding accounts --------------------------------------------------------------------------

long CAdminSession::RunAccountCommand(AccountType type, const char* formReply, AccountWrite write) {
  if (!Meets(kLogin | kLock | kArgument)) return 0;
  std::optional<NamePasswordNumber> form;
  if (type != AccountAutoResponder) {
    form = AccountForm(argument_);
  } else if (IsAcceptableAccountName(argument_)) {
    form = NamePasswordNumber{argument_, {}, 0};
  }
  if (!form) {
    SendReply("%s", formReply);
    return 0;
  }
  const std::string* password = type != AccountAutoResponder ? &form->password : nullptr;
  long id = 0;
  bool ran = RunInLockedDomain(
      true, [&](CDatabase& db) { id = (this->*write)(db, type, form->name, password, form->number != 0); });
  return ran ? id : 0;
}

void CAdminSession::CmdAddUser() {
  if (RunAccountCommand(AccountUser, kAddUserForm, &CAdminSession::AddAccountWithinLimit) != 0) {
    SendReply("+ User added successfully.\r\n");
  }
}

void CAdminSession::CmdAddFwd() {
  const long id = RunAccountCommand(AccountForward, kAddFwdForm, &CAdminSession::AddAccount);
  if (id == 0) return;
  MakeCurrentAccount(id, nullptr);
  SendReply("+ %ld Forward added successfully.\r\n", id);
}

void CAdminSession::CmdAddAr() {
  const long id = RunAccountCommand(AccountAutoResponder, kAddArForm, &CAdminSession::AddAccount);
  if (id == 0) return;
  MakeCurrentAccount(id, nullptr);
  SendReply("+ %ld Auto Responder added successfully.\r\n", id);
}

long CAdminSession::AddAccountWithinLimit(CDatabase& db, AccountType type, const std::string& name,
                                          const std::string* password, bool disabled) {
  if (!CheckAccountLimit(db)) {
    SendReply(kLimitReached);
    return 0;
  }
  return AddAccount(db, type, name, password, disabled);
}

// The locked domain may take one more ordinary account: it still exists and is
// below its EmailLimit (0 = no limit). An existing account about to become an
// ordinary one (`becomingOrdinary`) is counted as that one more, not twice.
bool CAdminSession::CheckAccountLimit(CDatabase& db, long becomingOrdinary) {
  CDomains domain(&db, {"ID", "EmailLimit"});
  domain.m_strFilter = FormatFilter("ID = %ld", lockedDomainId_);
  domain.Open();
  if (domain.IsEOF()) return false;
  if (domain.m_EmailLimit == 0) return true;

  CFastUserLookup accounts(&db, {"ID"});
  accounts.m_strFilter = FormatFilter("DOMAINID = %ld AND ID <> %ld", lockedDomainId_, becomingOrdinary);
  accounts.Open();
  long count = 0;
  for (; !accounts.IsEOF(); accounts.MoveNext()) ++count;
  return count < domain.m_EmailLimit;
}

bool CAdminSession::IsDuplicateUser(CDatabase& db, const std::string& name) {
  CQueryUsers existing(&db, {"ID"});
  existing.m_strFilter = FormatFilter("UserName = '%s' and DomainID = %ld", name, lockedDomainId_);
  existing.Open();
  if (existing.IsEOF()) return false;
  SendReply("- Duplicate user. Within each domain a user MUST be unique.\r\n");
  return true;
}

// A [Users] row of `type` linked to the locked domain; its new ID, or 0 after
// the failure reply. The key is the one the database gave this insert.
long CAdminSession::AddAccount(CDatabase& db, AccountType type, const std::string& name,
                               const std::string* password, bool disabled) {
  if (IsDuplicateUser(db, name)) return 0;
  // Mail an earlier account of this name left behind is not the new one's.
  if (auto refusal = SetAsideEarlierMail(db, lockedDomainId_, name)) {
    SendReply("- %s User NOT added.\r\n", refusal->c_str());
    return 0;
  }

  OsUserProps user(&db, {"ID", "UserName", "Password", "Birthdate", "Type", "Disable"});
  if (!user.CanAppend()) {
    SendReply(kNotAdded);
    return 0;
  }
  user.AddNew();
  user.m_Type = type;
  user.m_UserName = name;
  if (password != nullptr) {
    user.m_Password = *password;
    user.m_Disable = disabled;
  }
  if (!user.Update()) {
    SendReply(kNotAdded);
    return 0;
  }
  long id = static_cast<long>(user.GetLastInsertId());

  CDomainList link(&db, {"ID", "UserID", "DomainID"});
  if (!link.CanAppend()) {
    SendReply(kNotAdded);
    return 0;
  }
  link.AddNew();
  link.m_UserID = id;
  link.m_DomainID = lockedDomainId_;
  link.Update();
  return id;
}

// ---- editing accounts ---------------------------------------------------------------------------

void CAdminSession::CmdEditUser() {
  if (RunAccountCommand(AccountUser, kEditUserForm, &CAdminSession::EditAccount) != 0) {
    SendReply("+ User updated successfully.\r\n");
  }
}

void CAdminSession::CmdEditFwd() {
  const long id = RunAccountCommand(AccountForward, kEditUserForm, &CAdminSession::EditAccount);
  if (id == 0) return;
  MakeCurrentAccount(id, &forwardQueue_);
  SendReply("+ User updated successfully.\r\n");
}

void CAdminSession::CmdEditAr() {
  const long id = RunAccountCommand(AccountAutoResponder, kEditArForm, &CAdminSession::EditAccount);
  if (id == 0) return;
  MakeCurrentAccount(id, &autoResponderQueue_);
  SendReply("+ AR updated successfully.\r\n");
}

// Turns the account of the locked domain into one of `type`; its ID, or 0
// after the failure reply. Rows of its former kind (forwards, texts) stay. A
// forward or auto responder made an ordinary account counts against the
// domain's limit as ADDUSER's new account does: else the limit an
// administrator cannot pass with ADDUSER would give way to ADDFWD and EDITUSER.
long CAdminSession::EditAccount(CDatabase& db, AccountType type, const std::string& name,
                                const std::string* password, bool disabled) {
  CFastUserLookup found(&db, {"ID", "Type"});
  found.m_strFilter = FormatFilter("USERNAME='%s' AND DOMAINID=%ld", name, lockedDomainId_);
  found.Open();
  if (found.IsEOF()) {
    SendReply(kNotFoundNotUpdated);
    return 0;
  }
  if (type == AccountUser && found.m_Type != AccountUser && !CheckAccountLimit(db, found.m_ID)) {
    SendReply(kLimitReached);
    return 0;
  }
  OsUserProps user(&db, {"ID", "UserName", "Password", "Type", "Disable"});
  user.m_strFilter = FormatFilter("ID=%ld", found.m_ID);
  user.Open();
  if (user.IsEOF() || !user.CanUpdate()) {
    SendReply(kNotAdded);
    return 0;
  }
  user.Edit();
  user.m_Type = type;
  // The name found the row regardless of case; the stored one stays, since it
  // names the account's mailbox files (another case would be other files).
  if (password != nullptr) {
    user.m_Password = *password;
    user.m_Disable = disabled;
  }
  user.Update();  // false only when nothing changed
  return found.m_ID;
}

void CAdminSession::CmdChPass() {
  if (!Meets(kLogin | kLock | kArgument)) return;
  auto form = ParseUserAndPassword(argument_);
  if (!form) {
    SendReply(kChPassForm);
    return;
  }
  bool changed = false;
  bool ran = RunInLockedDomain(true, [&](CDatabase& db) { changed = ChangePassword(db, form->first, form->second); });
  if (ran && changed) SendReply("+ Password changed successfully.\r\n");
}

bool CAdminSession::ChangePassword(CDatabase& db, const std::string& name, const std::string& password) {
  CQueryUsers found(&db, {"ID"});
  found.m_strFilter = FormatFilter("UserName = '%s' and DomainID = %ld", name, lockedDomainId_);
  found.Open();
  std::optional<OsUserProps> user;
  if (!found.IsEOF()) {
    user.emplace(&db, ColumnSelection{"ID", "Password"});
    user->m_strFilter = FormatFilter("ID = %ld", found.m_ID);
    user->Open();
  }
  if (!user || user->IsEOF()) {
    SendReply("- User \"%s\" could not be found. Password NOT changed.\r\n", name.c_str());
    return false;
  }
  if (!user->CanUpdate()) {
    SendReply("- User not avialable for update. Password NOT changed.\r\n");
    return false;
  }
  user->Edit();
  user->m_Password = password;
  user->Update();
  return true;
}

// ---- reading accounts -----------------------------------------------------------------------------

void CAdminSession::CmdGetInfo() {
  if (!Meets(kLogin | kLock | kArgument)) return;
  RunInLockedDomain(false, [&](CDatabase& db) { SendAccountInfo(db, argument_); });
}

void CAdminSession::SendAccountInfo(CDatabase& db, const std::string& name) {
  CFastUserLookup found(&db, {"ID"});
  found.m_strFilter = FormatFilter("USERNAME='%s' AND DOMAINID=%ld", name, lockedDomainId_);
  found.Open();
  if (found.IsEOF()) {
    SendReply(kNotFoundNotUpdated);
    return;
  }
  OsUserProps user(&db, {"ID", "UserName", "Password", "Address 1", "Address 2", "City", "Type", "Disable"});
  user.m_strFilter = FormatFilter("ID=%ld", found.m_ID);
  user.Open();
  if (user.IsEOF()) {
    SendReply("- Could not find user in the database. User info NOT obtained.\r\n");
    return;
  }

  if (user.m_Type == AccountAutoResponder) {
    SendReply("+ 2 %d %s none\r\n", user.m_Disable ? 1 : 0, user.m_UserName.c_str());
    SendReply("+ %s\r\n", user.m_City.c_str());
    SendReply("+ %s\r\n", user.m_Address_1.c_str());
    SendReply("+ %s\r\n", user.m_Address_2.c_str());
    SendReply("+ .\r\n");
    return;
  }

  // The header carries the password: its trace line shows it masked.
  char header[kReplyBufferSize];
  char traced[kReplyBufferSize];
  std::snprintf(header, sizeof header, "+ %d %d %s %s\r\n", user.m_Type, user.m_Disable ? 1 : 0,
                user.m_UserName.c_str(), user.m_Password.c_str());
  std::snprintf(traced, sizeof traced, "+ %d %d %s %s\r\n", user.m_Type, user.m_Disable ? 1 : 0,
                user.m_UserName.c_str(), kPasswordMask);
  QueueReplyTraced(header, traced);

  if (user.m_Type == AccountForward) {
    try {
      CForwardList forwards(&db, {"ID", "EmailAddr"});
      forwards.m_strFilter = FormatFilter("ID = %ld", user.m_ID);
      forwards.Open();
      for (; !forwards.IsEOF(); forwards.MoveNext()) SendReply("+ %s\r\n", forwards.m_EmailAddr.c_str());
    } catch (const CDBException& e) {
      WriteSessionLog("Forward addresses not read: %s\n", e.m_strError.c_str());
    }
  }
  SendReply("+ .\r\n");
}

void CAdminSession::CmdList() {
  if (!Meets(kLogin)) return;
  // Without a lock the list is empty; with one, of the locked domain while it exists.
  auto run = lockedDomainId_ != 0 ? &CAdminSession::RunInLockedDomain : &CAdminSession::RunDatabaseCommand;
  (this->*run)(false, [&](CDatabase& db) {
    CFastUserLookup accounts(&db, {"UserName", "Type", "Disable"});
    accounts.m_strFilter = FormatFilter("DOMAINID = %ld", lockedDomainId_);
    accounts.Open();
    for (; !accounts.IsEOF(); accounts.MoveNext()) {
      SendReply("+ %d %s %d\r\n", accounts.m_Type, accounts.m_UserName.c_str(), accounts.m_Disable ? 1 : 0);
    }
    SendReply("+ .\r\n");
  });
}

// ---- deleting accounts ------------------------------------------------------------------------------

void CAdminSession::CmdDelUser() {
  if (!Meets(kLogin | kLock | kArgument)) return;
  const std::optional<std::string> word = ParseOneWord(argument_);
  if (!word) {
    SendReply(kDelUserForm);
    return;
  }
  const std::string& name = *word;
  bool deleted = false;
  if (!RunInLockedDomain(true, [&](CDatabase& db) { deleted = DeleteUser(db, name); })) return;
  if (deleted) {
    SendReply("+ User deleted successfully.\r\n");
  } else {
    // Reported as deleted, a name the domain does not hold would hide a typing
    // error or an account of another domain from the administrator.
    SendReply("- Could not find user in the database. User NOT deleted.\r\n");
  }
}

// The account of the locked domain with its domain link, group memberships,
// domain-administrator rights and forward addresses. A name the domain does not
// hold deletes nothing (false).
bool CAdminSession::DeleteUser(CDatabase& db, const std::string& name) {
  CQueryUsers found(&db, {"UserID", "Type"});
  found.m_strFilter = FormatFilter("UserName = '%s' and DomainID = %ld", name, lockedDomainId_);
  found.Open();
  if (found.IsEOF()) return false;
  long userId = found.m_UserID;

  db.ExecuteSQL(FormatFilter("delete from Users where ID=%ld", userId));
  db.ExecuteSQL(FormatFilter("delete from DomainList where UserID=%ld", userId));
  db.ExecuteSQL(FormatFilter("delete from GroupList where UserID=%ld", userId));
  db.ExecuteSQL(FormatFilter("delete from AdminList where UserID=%ld", userId));
  if (found.m_Type == AccountForward) db.ExecuteSQL(FormatFilter("delete from Forwards where ID=%ld", userId));
  return true;
}

// ---- the forward and auto-responder chains ----------------------------------------------------------

void CAdminSession::MakeCurrentAccount(long accountId, std::vector<std::string>* queueToEmpty) {
  currentAccountId_ = accountId;
  haveCurrentAccount_ = true;
  if (queueToEmpty != nullptr) queueToEmpty->clear();
}

void CAdminSession::ClearCurrentAccount() {
  currentAccountId_ = 0;
  haveCurrentAccount_ = false;
}

void CAdminSession::CmdQueFwd() {
  if (!Meets(kLogin | kAccount | kArgument)) return;
  forwardQueue_.push_back(argument_);
  SendReply("+ Qued Forward Addr\r\n");
}

void CAdminSession::CmdQueAr() {
  if (!Meets(kLogin | kAccount | kArgument)) return;
  autoResponderQueue_.push_back(argument_);
  SendReply("+ Qued AR Field\r\n");
}

// Replaces the current account's forward addresses by the queued ones, in
// queue order. An address that cannot be written is shown on the server, the
// others are still written, and the reply tells of the failure.
void CAdminSession::CmdInsertFwd() {
  if (!Meets(kLogin | kAccount)) return;
  if (forwardQueue_.empty()) {
    SendReply("- No Users in Forward Que.\r\n");
    return;
  }
  std::optional<std::string> firstError;
  bool present = false;
  bool ran = RunDatabaseCommand(true, [&](CDatabase& db) {
    present = CurrentAccountExists(db);
    if (!present) return;
    db.ExecuteSQL(FormatFilter("delete from Forwards where ID=%ld", currentAccountId_));
    CForwardList forwards(&db, {"ID", "EmailAddr"});
    for (const std::string& address : forwardQueue_) {
      try {
        forwards.AddNew();
        forwards.m_ID = currentAccountId_;
        forwards.m_EmailAddr = address;
        forwards.Update();
      } catch (const CDBException& e) {
        ServerMessageBox(TraceWord(), e.m_strError);
        if (!firstError) firstError = e.m_strError;
      }
    }
  });
  if (!ran) return;
  forwardQueue_.clear();
  ClearCurrentAccount();
  if (!present) return;
  if (firstError) {
    SendReply("- %s\r\n", firstError->c_str());
  } else {
    SendReply("+ Forward Addresses Updated\r\n");
  }
}

// Writes the queued subject, introduction and text-file path into the current
// account; fields not queued are written empty.
void CAdminSession::CmdInsertAr() {
  if (!Meets(kLogin | kAccount)) return;
  if (autoResponderQueue_.empty()) {
    SendReply("- No Info in AutoResponder Que.\r\n");
    return;
  }
  bool updated = false;
  bool ran = RunDatabaseCommand(true, [&](CDatabase& db) {
    if (!CurrentAccountExists(db)) {
      autoResponderQueue_.clear();
      ClearCurrentAccount();
      return;
    }
    OsUserProps user(&db, {"ID", "Type", "City", "Address 1", "Address 2"});
    user.m_strFilter = FormatFilter("ID = %ld", currentAccountId_);
    user.Open();
    if (user.IsEOF() || !user.CanUpdate()) {
      SendReply(kNotAdded);
      return;
    }
    // corvane sends only a text file inside the domain's directory; one outside
    // is refused here rather than dropped from every reply without a word.
    CDomainList link(&db, {"UserID", "DomainID"});
    link.m_strFilter = FormatFilter("UserID = %ld", currentAccountId_);
    link.Open();
    const long domainId = link.IsEOF() ? lockedDomainId_ : link.m_DomainID;
    if (auto refusal = CheckReplyTextFile(db, domainId, QueuedOrEmpty(autoResponderQueue_, 2))) {
      SendReply("- %s AutoResponder NOT updated.\r\n", refusal->c_str());
      autoResponderQueue_.clear();  // the three texts are queued again, the account stays current
      return;
    }
    user.Edit();
    user.m_Type = AccountAutoResponder;
    user.m_City = QueuedOrEmpty(autoResponderQueue_, 0);
    user.m_Address_1 = QueuedOrEmpty(autoResponderQueue_, 1);
    user.m_Address_2 = QueuedOrEmpty(autoResponderQueue_, 2);
    user.Update();
    updated = true;
  });
  if (!ran || !updated) return;
  SendReply("+ AutoResponder Updated\r\n");
  autoResponderQueue_.clear();
  ClearCurrentAccount();
}

}  // namespace ostrane::dunmere
