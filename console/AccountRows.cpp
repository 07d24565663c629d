/*
 * Checks, writes and deletes the rows of one account. AddAccount and UpdateAccount each open a
 * CImmediateTransaction and run the shared CheckValues inside it. They then write the [Users] row
 * through an OsUserProps bound to WrittenColumns for the account's type, fill every member with
 * CopyFields, and let the binding decide which members reach the database. User accounts also get
 * their group and admin rows rewritten by WriteMemberships. Every early return happens before
 * Commit(), which is always the last step.
 */
#include "console/AccountRows.h"

#include "mailstore/MailboxFile.h"
#include "records/AccountFiles.h"
#include "records/AdminList.h"
#include "records/Database.h"
#include "records/DomainList.h"
#include "records/Domains.h"
#include "records/ForwardList.h"
#include "records/GroupList.h"
#include "records/Groups.h"
#include "records/ImmediateTransaction.h"
#include "records/OsUserProps.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"

#include <initializer_list>

namespace ostrane::console {
namespace {

// Every column an ordinary account writes, including the billing values and the three flags.
const ColumnSelection kUserColumns{
    "UserName",    "Password",       "Title",       "First Name",  "Middle Name",  "Last Name",      "Work Phone",
    "Home Phone",  "Address 1",      "Address 2",   "City",        "State/Province", "Postal Code",  "Country",
    "BillAccountNum", "BillAmount",  "BillBalance", "BillBankName", "BillBankUser", "BillCard",       "BillComment",
    "BillExpiry",  "BillMonthly",    "BillNum",     "BillRouting", "BillUser",     "DiskLimit",      "Disable",
    "RemoteAdmin", "StoreToDisk"};
// A forward writes only its name, password and two flags, even though CopyFields fills every
// member.
const ColumnSelection kForwardColumns{"UserName", "Password", "StoreToDisk", "Disable"};
// For an auto responder, Address 1, Address 2 and City carry its introduction, message file path
// and reply subject.
const ColumnSelection kAutoResponderColumns{"UserName", "Address 1", "Address 2", "City", "Disable", "StoreToDisk"};

// Any type other than forward or auto responder, including AccountUser, gets the full user column
// set.
const ColumnSelection& ColumnsOf(AccountType type) {
  switch (type) {
    case AccountForward:
      return kForwardColumns;
    case AccountAutoResponder:
      return kAutoResponderColumns;
    default:
      return kUserColumns;
  }
}

// The columns written for a new row (with its key, type and creation date) or
// for an edited one (without the name, which the editors never change).
ColumnSelection WrittenColumns(AccountType type, bool adding) {
  // ID is always bound. For example, WrittenColumns(AccountForward, true) gives ID, UserName,
  // Password, StoreToDisk, Disable, Type, Birthdate; with adding false it gives ID, Password,
  // StoreToDisk, Disable.
  ColumnSelection columns{"ID"};
  for (const std::string& column : ColumnsOf(type)) {
    if (adding || column != "UserName") columns.push_back(column);
  }
  if (adding) {
    columns.push_back("Type");
    columns.push_back("Birthdate");
  }
  return columns;
}

// Sets every member; the record object writes only the columns it binds.
void CopyFields(const AccountFields& f, OsUserProps& row) {
  row.m_UserName = f.userName;
  row.m_Password = f.password;
  row.m_Title = f.title;
  row.m_First_Name = f.firstName;
  row.m_Middle_Name = f.middleName;
  row.m_Last_Name = f.lastName;
  row.m_Work_Phone = f.workPhone;
  row.m_Home_Phone = f.homePhone;
  row.m_Address_1 = f.address1;
  row.m_Address_2 = f.address2;
  row.m_City = f.city;
  row.m_State_Province = f.stateProvince;
  row.m_Postal_Code = f.postalCode;
  row.m_Country = f.country;
  row.m_BillAccountNum = f.billAccountNum;
  row.m_BillAmount = f.billAmount;
  row.m_BillBalance = f.billBalance;
  row.m_BillBankName = f.billBankName;
  row.m_BillBankUser = f.billBankUser;
  row.m_BillCard = f.billCard;
  row.m_BillComment = f.billComment;
  row.m_BillExpiry = f.billExpiry;
  row.m_BillMonthly = f.billMonthly;
  row.m_BillNum = f.billNum;
  row.m_BillRouting = f.billRouting;
  row.m_BillUser = f.billUser;
  row.m_DiskLimit = f.diskLimit;
  // Only ordinary accounts can be disabled from the editors; forwards and auto
  // responders are always enabled, and only forwards keep a copy on the server.
  row.m_Disable = f.type == AccountUser && f.disable;
  row.m_RemoteAdmin = f.remoteAdmin;
  row.m_StoreToDisk = f.type == AccountForward && f.storeToDisk;
}

// Replaces the account's memberships and administered domains.
void WriteMemberships(CDatabase& db, long id, long domainId, const AccountRows& account) {
  // All existing rows are deleted first, so afterwards the stored memberships match account.groups
  // exactly, minus any names with no group row.
  db.ExecuteSQL(FormatFilter("delete from GroupList where UserID=%ld", id));
  for (const std::string& name : account.groups) {
    CGroups group(&db, {"ID"});
    group.m_strFilter = FormatFilter("Name = '%s'", name);
    group.Open();
    // An unknown group name is skipped without a refusal, unlike an unknown administered domain.
    if (group.IsEOF()) continue;
    CGroupList member(&db);
    member.AddNew();
    member.m_UserID = id;
    member.m_GroupID = group.m_ID;
    member.m_DomainID = domainId;
    member.Update();
  }
  db.ExecuteSQL(FormatFilter("delete from AdminList where UserID=%ld", id));
  for (const std::string& name : account.adminDomains) {
    AdminList right(&db);
    right.AddNew();
    right.m_UserID = id;
    // The dereference relies on CheckValues having already run FirstUnknownDomain on these same
    // names inside the same transaction.
    right.m_DomainID = *DomainIdByName(db, name);  // checked before
    right.Update();
  }
}

// Each address becomes one [Forwards] row keyed by the account's ID; duplicates are not filtered
// here.
void AddForwards(CDatabase& db, long id, const std::vector<std::string>& addresses) {
  for (const std::string& address : addresses) {
    CForwardList forward(&db);
    forward.AddNew();
    forward.m_ID = id;
    forward.m_EmailAddr = address;
    forward.Update();
  }
}

// The refusal common to adding and editing: values too long, unknown domains.
std::optional<std::string> CheckValues(CDatabase& db, const AccountRows& account) {
  // The checks run in this order: fixed fields, then every entry of the three lists, then the
  // administered domains. The first refusal found is returned.
  if (auto refusal = CheckFieldLengths(account.fields)) return refusal;
  // Each entry of the groups, admin domains and forwards lists is held to the default limit of
  // 255.
  for (const auto* list : {&account.groups, &account.adminDomains, &account.forwards}) {
    for (const std::string& text : *list) {
      if (auto refusal = CheckTextLength(text)) return refusal;
    }
  }
  if (auto unknown = FirstUnknownDomain(db, account.adminDomains)) {
    return UnknownAdminDomainText(*unknown);
  }
  return std::nullopt;
}

}  // namespace

std::string UnknownAdminDomainText(std::string_view name) {
  return "The domain \"" + std::string(name) +
         "\" does not exist. Remote administration can be granted only for an existing domain.";
}

std::optional<std::string> CheckTextLength(std::string_view text, std::size_t limit) {
  // A text of exactly `limit` characters passes. With the default, 255 characters pass and 256
  // give "Please enter no more than 255 characters."
  if (CharacterCount(text) <= limit) return std::nullopt;
  return "Please enter no more than " + std::to_string(limit) + " characters.";
}

std::optional<std::string> CheckFieldLengths(const AccountFields& f) {
  // Only the text members are checked; billMonthly, diskLimit and the flags are not text.
  for (const std::string* text :
       {&f.userName, &f.password, &f.title, &f.firstName, &f.middleName, &f.lastName, &f.workPhone, &f.homePhone,
        &f.address1, &f.address2, &f.city, &f.stateProvince, &f.postalCode, &f.country, &f.billAccountNum,
        &f.billAmount, &f.billBalance, &f.billBankName, &f.billBankUser, &f.billCard, &f.billComment, &f.billExpiry,
        &f.billNum, &f.billRouting, &f.billUser}) {
    if (auto refusal = CheckTextLength(*text)) return refusal;
  }
  return std::nullopt;
}

std::optional<std::string> CheckAccountName(std::string_view name) {
  if (MailboxFile::IsValidAccountName(name)) return std::nullopt;
  return std::string(kInvalidAccountNameText);
}

std::optional<long> DomainIdByName(CDatabase& db, std::string_view name) {
  CDomains domain(&db, {"ID"});
  domain.m_strFilter = FormatFilter("Name = '%s'", name);
  domain.Open();
  // The key returned is the first row the filtered query yields.
  if (domain.IsEOF()) return std::nullopt;
  return domain.m_ID;
}

std::optional<std::string> FirstUnknownDomain(CDatabase& db, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // The scan stops at the first name with no domain row; an empty list gives nothing.
    if (!DomainIdByName(db, name)) return name;
  }
  return std::nullopt;
}

bool IsDuplicateAccount(CDatabase& db, std::string_view name, long domainId) {
  CQueryUsers existing(&db, {"ID"});
  existing.m_strFilter = FormatFilter("UserName = '%s' and DomainID = %ld", name, domainId);
  existing.Open();
  // Any row with that name in that domain counts as a duplicate.
  return !existing.IsEOF();
}

AddedAccount AddAccount(CDatabase& db, long domainId, const AccountRows& account) {
  // The name check needs no database, so it runs before the transaction is opened.
  if (auto refusal = CheckAccountName(account.fields.userName)) return {0, *refusal};
  CImmediateTransaction transaction(db);
  // The value and domain checks run after the transaction has begun, together with the writes
  // below.
  if (auto refusal = CheckValues(db, account)) return {0, *refusal};
  CDomains domain(&db, {"ID"});
  domain.m_strFilter = FormatFilter("ID = %ld", domainId);
  domain.Open();
  // This covers a domain deleted after the editor was opened.
  if (domain.IsEOF()) return {0, "The domain of this account no longer exists."};
  if (IsDuplicateAccount(db, account.fields.userName, domainId)) return {0, kDuplicateAccountText};
  const AccountType type = account.fields.type;
  if (type == AccountAutoResponder) {
    // For an auto responder, address2 holds the path of its message file, which is checked against
    // its domain before anything is written.
    if (auto refusal = CheckReplyTextFile(db, domainId, account.fields.address2)) return {0, *refusal};
  }
  // Mail an earlier account of this name left behind is not the new one's.
  if (auto refusal = SetAsideEarlierMail(db, domainId, account.fields.userName)) return {0, *refusal};

  // With adding set, the binding also includes UserName, Type and Birthdate.
  OsUserProps user(&db, WrittenColumns(type, true));
  user.AddNew();
  CopyFields(account.fields, user);
  // Type is set after CopyFields because CopyFields never sets m_Type.
  user.m_Type = type;
  user.Update();
  // The key is read right after the insert; the link, memberships and forwards below are all
  // written under it.
  const long id = static_cast<long>(user.GetLastInsertId());

  CDomainList link(&db, {"ID", "UserID", "DomainID"});
  link.AddNew();
  link.m_UserID = id;
  link.m_DomainID = domainId;
  link.Update();

  // Only user accounts get group and admin rows, and only forwards get addresses. An auto
  // responder ends with just its [Users] row and its link.
  if (type == AccountUser) WriteMemberships(db, id, domainId, account);
  if (type == AccountForward) AddForwards(db, id, account.forwards);
  transaction.Commit();
  // An empty refusal together with a nonzero id makes Added() true.
  return {id, {}};
}

std::optional<std::string> UpdateAccount(CDatabase& db, long id, long domainId, const AccountRows& account) {
  CImmediateTransaction transaction(db);
  if (auto refusal = CheckValues(db, account)) return refusal;
  const AccountType type = account.fields.type;
  if (type == AccountAutoResponder) {
    if (auto refusal = CheckReplyTextFile(db, domainId, account.fields.address2)) return refusal;
  }
  // The binding leaves out UserName, so the stored name stays unchanged.
  OsUserProps user(&db, WrittenColumns(type, false));
  user.m_strFilter = FormatFilter("ID = %ld", id);
  user.Open();
  // This refuses an account that was deleted after the editor read it.
  if (user.IsEOF()) return std::string(kAccountGoneText);
  user.Edit();
  CopyFields(account.fields, user);
  user.Update();
  // Forward addresses are not rewritten on update, because the forward page stores each change
  // while an existing account is being edited.
  if (type == AccountUser) WriteMemberships(db, id, domainId, account);
  transaction.Commit();
  return std::nullopt;
}

bool DeleteAccount(CDatabase& db, long id) {
  CImmediateTransaction transaction(db);
  // Only ID and Type are bound; Type is needed to decide whether [Forwards] rows must go too.
  OsUserProps user(&db, {"ID", "Type"});
  user.m_strFilter = FormatFilter("ID = %ld", id);
  user.Open();
  if (user.IsEOF()) return false;
  // The type is read before the [Users] row is deleted below.
  const bool forward = user.m_Type == AccountForward;
  db.ExecuteSQL(FormatFilter("delete from [Users] where [ID] = %ld", id));
  db.ExecuteSQL(FormatFilter("delete from [DomainList] where [UserID] = %ld", id));
  db.ExecuteSQL(FormatFilter("delete from [GroupList] where [UserID] = %ld", id));
  db.ExecuteSQL(FormatFilter("delete from [AdminList] where [UserID] = %ld", id));
  // [Forwards] rows are keyed by the account's own ID, as AddForwards writes them.
  if (forward) db.ExecuteSQL(FormatFilter("delete from [Forwards] where [ID] = %ld", id));
  transaction.Commit();
  return true;
}

}  // namespace ostrane::console
