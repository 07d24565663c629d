#pragma once

// What the group-posting wizard does on Finish, without its pages: the rows of
// a post group's members, one message text per member, and the copies appended
// to their mailboxes.

#include "mailstore/MailboxLock.h"
#include "mailstore/StoreStatus.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrane {
class CDatabase;
}

namespace ostrane::tools {

// One copy to post: a member's account in one domain.
struct GroupMember {
  std::string domainDir;
  std::string userName;

  bool operator==(const GroupMember&) const = default;
};

struct GroupPostRows {
  bool groupFound = false;
  std::vector<GroupMember> members;  // domain by domain in [Domain] order, each domain's rows in order
};

// Reads, on `database`, every domain's `ID` and `Dir`, the [Groups] row named
// `groupName`, and for each domain the group's members paired with it in
// [QueryPostGroup]. A domain whose members cannot be read again is skipped after
// `onRequeryFailed`. Throws CDBException when a table cannot be opened.
GroupPostRows ReadGroupPostRows(CDatabase& database, const std::string& groupName,
                                const std::function<void()>& onRequeryFailed);

// The local time `date` as "Www Mmm dd hh:mm:ss yyyy", with English names.
std::string GroupPostDate(std::time_t date);

// The message one member gets, in stored form: the envelope line, the Received,
// To, From and Subject lines, an empty line and the body, each line ended by
// CR LF. The body's line breaks (CR LF, LF or CR) become CR LF; a body line that
// begins with "." gets one more. Line breaks in the subject become blanks, so it
// stays one header line.
std::string GroupPostMessage(const std::string& userName, const std::string& subject, const std::string& body,
                             const std::string& date);

// Why a member got no copy.
struct MemberFailure {
  GroupMember member;
  StoreStatus status;  // kInvalidName: the member has no mailbox
};

// Appends each member's message to the member's mailbox, waiting up to `wait`
// for a mailbox another program holds; goes on after a failure. Returns the
// members that got no copy.
std::vector<MemberFailure> PostToMembers(const std::vector<GroupMember>& members, const std::string& subject,
                                         const std::string& body, const std::string& date, const LockWait& wait);

// The message that names the members who got no copy (at most `listed` of
// them, then how many more).
std::string DescribeFailures(const std::vector<MemberFailure>& failures, std::size_t listed = 20);

// How long a copy waits for a mailbox another program holds.
inline constexpr std::chrono::seconds kMailboxWait{50};

}  // namespace ostrane::tools
