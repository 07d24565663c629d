/*
 * Renders link actions and results as one line of text each. Each Describe switches on the kind
 * and falls back to "?" for a value outside its enum.
 */
#include "remoteadmin/control/LinkAction.h"

namespace ostrane::falkrin {
namespace {

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  // Items are joined with "|", and an empty vector gives "". The check looks at the text built so
  // far, so {"", "a"} gives "a" with no separator.
  for (const auto& item : items) text += (text.empty() ? "" : "|") + item;
  return text;
}

const char* WaitName(LinkWait wait) {
  switch (wait) {
    case LinkWait::Step: return "step";
    case LinkWait::Connected: return "connected";
    case LinkWait::Quit: return "quit";
  }
  return "?";
}

}  // namespace

std::string Describe(const LinkResult& result) {
  switch (result.kind) {
    case LinkResult::Kind::DomainList: return "domains " + Joined(result.names);
    case LinkResult::Kind::AccountRow:
      // E.g. type 2, name "Out of office", disabled gives "account 2 Out of office 1".
      return "account " + std::to_string(result.row.type) + " " + result.row.name + " " +
             (result.row.disabled ? "1" : "0");
    case LinkResult::Kind::SystemInfo:
      // An INFO line that ParseSystemInfo could not read is shown as it arrived.
      if (!result.info) return "info unreadable: " + result.line;
      return "info " + result.info->nameServer + "|" + result.info->administrator + "|" +
             (result.info->smtpRunning ? "1" : "0") + "|" + (result.info->popRunning ? "1" : "0");
    case LinkResult::Kind::Accepted: return std::string("accepted ") + ToString(result.command) + ": " + result.line;
    case LinkResult::Kind::DomainLock:
      return "lock " + std::to_string(result.domainIndex) + (result.refused ? " refused: " : ": ") + result.line;
    case LinkResult::Kind::AccountReady:
      // The items are bracketed and joined with "|", e.g. "ready 0 0 alice secret [a|b]".
      return "ready " + std::to_string(result.header.type) + " " + (result.header.disabled ? "1" : "0") + " " +
             result.header.name + " " + result.header.password + " [" + Joined(result.items) + "]";
  }
  return "?";
}

std::string Describe(const LinkAction& action) {
  switch (action.kind) {
    case LinkAction::Kind::Send: {
      std::string line = action.text;
      // Only a trailing CR LF is dropped, so "LIST\r\n" shows as "> LIST".
      if (line.size() >= 2 && line.ends_with("\r\n")) line.resize(line.size() - 2);
      return "> " + line;
    }
    case LinkAction::Kind::Status: return "status " + action.text;
    case LinkAction::Kind::Box: {
      // Only Warning and Information are named; Error, Question and None add no tag.
      std::string icon = action.icon == BoxIcon::Warning       ? " [warning]"
                         : action.icon == BoxIcon::Information ? " [information]"
                                                               : "";
      return "box " + action.title + ": " + action.text + icon;
    }
    case LinkAction::Kind::Wait: return std::string("wait ") + WaitName(action.wait);
    case LinkAction::Kind::CloseStatus: return "close status";
    case LinkAction::Kind::OpenSheet: return action.fullAdministrator ? "open sheet full" : "open sheet domain";
    // A Deliver action is shown as its result alone, in the LinkResult form.
    case LinkAction::Kind::Deliver: return Describe(action.result);
    case LinkAction::Kind::CloseSheet: return "close sheet";
    case LinkAction::Kind::End: return "end";
  }
  return "?";
}

}  // namespace ostrane::falkrin
