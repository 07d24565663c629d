#pragma once

// What the administration link asks of its connection and of the sheet, in
// the order it must happen: status texts, message boxes, waits, the sheet's
// opening and closing, the results of commands, the end of the connection.
// A wait holds back every later action and every later reply line.
// Command lines go out as Send actions, so they leave in this order too.

#include "remoteadmin/control/LinkReplies.h"
#include "remoteadmin/control/LinkState.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrane::falkrin {

// Warning is the exclamation mark.
enum class BoxIcon { None, Warning, Information, Error, Question };

// The link's waits: a short one after each login step, one after the login
// has been accepted, and one after QUIT before the connection is closed.
enum class LinkWait { Step, Connected, Quit };

// A result for the administration sheet and its pages.
struct LinkResult {
  enum class Kind {
    DomainList,    // the DOMAIN list is complete: `names`
    AccountRow,    // one row of LIST: `row`
    SystemInfo,    // the INFO reply: `line`, read into `info` when it has the form
    Accepted,      // `command` succeeded with the reply `line`
    AccountReady,  // GETINFO's reply is complete: `header` and `items`
    DomainLock,    // "DOMAIN <domainIndex>" answered: `refused`, and the reply's first `line`
  };
  Kind kind = Kind::Accepted;
  LinkState command = LINK_IDLE;
  std::string line;
  std::vector<std::string> names;
  AccountRow row;
  std::optional<SystemInfo> info;
  AccountHeader header;
  std::vector<std::string> items;
  int domainIndex = -1;
  bool refused = false;
};

struct LinkAction {
  enum class Kind { Send, Status, Box, Wait, CloseStatus, OpenSheet, Deliver, CloseSheet, End };
  Kind kind = Kind::Status;
  std::string text;   // Send (the line with its CR LF), Status, Box
  std::string title;  // Box
  BoxIcon icon = BoxIcon::None;
  LinkWait wait = LinkWait::Step;
  bool fullAdministrator = false;  // OpenSheet
  LinkResult result;               // Deliver
};

// One line for traces and tests, e.g. "> LIST", "box Invalid Login: Invalid Login. You
// will be disconnected [warning]" or "accepted LINK_ADDUSER: + User added successfully.".
std::string Describe(const LinkAction& action);
std::string Describe(const LinkResult& result);

}  // namespace ostrane::falkrin
