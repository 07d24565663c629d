/*
 * Reads the members of a named group across all domains and appends one generated message to each
 * member's mailbox. ReadGroupPostRows loads every domain's ID and directory, finds the group by
 * name, then runs one filtered query per domain on a single recordset. GroupPostMessage builds the
 * text: an mbox-style From line, a few headers, and a body with CR LF line ends, all passed
 * through DotStuffed. PostToMembers appends it member by member and collects the failures, which
 * DescribeFailures turns into a capped report.
 */
#include "tools/grouppost/GroupPost.h"

#include "mailstore/MailboxAppend.h"
#include "mailstore/MailboxFile.h"
#include "mailstore/StoredForm.h"
#include "records/DBException.h"
#include "records/Database.h"
#include "records/Domains.h"
#include "records/Groups.h"
#include "records/QueryPostGroup.h"
#include "records/SqlText.h"

#include <cstdio>
#include <cstring>

namespace ostrane::tools {
namespace {

struct DomainRow {
  long id;
  std::string dir;
};

// Only the ID and Dir columns are bound, because they are all the member query needs.
std::vector<DomainRow> ReadDomains(CDatabase& database) {
  CDomains domains(&database, {"ID", "Dir"});
  domains.Open();
  std::vector<DomainRow> rows;
  for (; !domains.IsEOF(); domains.MoveNext()) rows.push_back({domains.m_ID, domains.m_Dir});
  domains.Close();
  return rows;
}

std::optional<long> FindGroup(CDatabase& database, const std::string& name) {
  CGroups groups(&database, {"ID"});
  groups.m_strFilter = FormatFilter("NAME = '%s'", name);
  groups.Open();
  std::optional<long> id;
  // Only the first matching row is taken. With duplicate names, whichever row the recordset yields
  // first wins.
  if (!groups.IsEOF()) id = groups.m_ID;
  groups.Close();
  return id;
}

// CR LF, LF and a lone CR each end one line; every line ends with CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one break. "a\r\nb" and "a\nb" both give "a\r\nb", while "a\r\r\nb" gives
      // two breaks.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    // Keeps the subject on one header line. Each CR or LF becomes a space, so "a\r\nb" gives "a
    // b".
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

StoreStatus AppendToMailbox(const GroupMember& member, const std::string& text, const LockWait& wait) {
  const auto mailbox = MailboxFile::For(member.domainDir, member.userName);
  // A member whose name gives no MailboxFile is recorded as kInvalidName, which DescribeFailures
  // shows as "no mailbox".
  if (!mailbox) return StoreStatus::Fail(StoreError::kInvalidName);
  return AppendMessage(*mailbox, MessageSource::Bytes(text), wait).status;
}

}  // namespace

GroupPostRows ReadGroupPostRows(CDatabase& database, const std::string& groupName,
                                const std::function<void()>& onRequeryFailed) {
  GroupPostRows result;
  const std::vector<DomainRow> domains = ReadDomains(database);
  const std::optional<long> group = FindGroup(database, groupName);
  // groupFound stays false only for an unknown group name. Callers can then tell that apart from a
  // group with no members.
  if (!group) return result;
  result.groupFound = true;
  if (domains.empty()) return result;

  CQueryPostGroup query(&database, {"UserName", "GroupID", "ID"});
  for (const DomainRow& domain : domains) {
    query.m_strFilter = FormatFilter("GROUPID = %ld and ID = %ld", *group, domain.id);
    if (!query.IsOpen()) {
      // The recordset is opened for the first domain and requeried with each later domain's
      // filter.
      query.Open();  // a failure here is the table's: nothing has been read for posting yet
    } else {
      try {
        query.Requery();
      } catch (const CDBException&) {
        // A failed requery is reported through the callback and skips only that domain's members.
        // The loop goes on with the next domain.
        onRequeryFailed();
        continue;
      }
    }
    // Each member pairs its domain's directory with its user name, which is what AppendToMailbox
    // needs.
    for (; !query.IsEOF(); query.MoveNext()) result.members.push_back({domain.dir, query.m_UserName});
  }
  query.Close();
  return result;
}

std::string GroupPostDate(std::time_t date) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  // If the time cannot be converted to local time, the date is empty.
  if (!::localtime_r(&date, &local)) return {};
  char text[64];
  // The output has the form "day month dd hh:mm:ss yyyy". The modulo operations keep both table
  // indexes in range.
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                local.tm_year + 1900);
  return text;
}

std::string GroupPostMessage(const std::string& userName, const std::string& subject, const std::string& body,
                             const std::string& date) {
  std::string text = "From ???@??? " + date + "\r\n";
  text += "Received: from MAIL-DAEMON by Corvane Post Server with ESMTP id 0 for PostGroup(" + userName + ");" +
          date + "\r\n";
  text += "To: " + userName + "\r\n";
  text += "From: MAIL-DAEMON\r\n";
  text += "Subject: " + OneLine(subject) + "\r\n\r\n";
  // The body's line ends are turned into CR LF, and one CR LF ends the text after the blank line
  // that closes the headers.
  text += WithCrLf(body) + "\r\n";
  return DotStuffed(text);
}

std::vector<MemberFailure> PostToMembers(const std::vector<GroupMember>& members, const std::string& subject,
                                         const std::string& body, const std::string& date, const LockWait& wait) {
  std::vector<MemberFailure> failures;
  for (const GroupMember& member : members) {
    const StoreStatus status = AppendToMailbox(member, GroupPostMessage(member.userName, subject, body, date), wait);
    // A failing member does not stop the posting to the others. Each failure is kept with its
    // status.
    if (!status.ok()) failures.push_back({member, status});
  }
  return failures;
}

std::string DescribeFailures(const std::vector<MemberFailure>& failures, std::size_t listed) {
  std::string text = "The message could not be posted to these members:";
  // At most `listed` failures are described. For example, 5 failures with listed 3 give three
  // lines and "and 2 more."
  for (std::size_t i = 0; i < failures.size() && i < listed; ++i) {
    const MemberFailure& failure = failures[i];
    text += "\n" + failure.member.userName + " in " + failure.member.domainDir + ": ";
    if (failure.status.error == StoreError::kInvalidName) {
      text += "no mailbox";
    } else {
      text += StoreErrorName(failure.status.error);
      // The system error text is added only when a nonzero error code was recorded.
      if (failure.status.sysError != 0) text += std::string(" (") + std::strerror(failure.status.sysError) + ")";
    }
  }
  if (failures.size() > listed) text += "\nand " + std::to_string(failures.size() - listed) + " more.";
  return text;
}

}  // namespace ostrane::tools
