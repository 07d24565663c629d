#pragma once

// Readers of the server's reply lines that carry data: the lines of the domain
// list, of the account list, the account details of GETINFO and the INFO line.
// Values are kept in strings of any length; a line that does not have the
// expected form gives nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane::falkrin {

// Account types as the server reports them.
enum AccountType : int { AccountUser = 0, AccountForward = 1, AccountAutoResponder = 2 };

// "+ <index> <name>" of the domain list; the frame lines ("+ Domains",
// "+ =======") and anything else give nothing.
std::optional<std::string> ParseDomainLine(std::string_view line);

// "+ Domain \"<name>\" locked and ready.", the answer to "DOMAIN <n>": the
// name of the domain the server locked.
std::optional<std::string> ParseLockedDomain(std::string_view line);

// "+ <type> <name> <disabled>" of the account list.
struct AccountRow {
  int type = AccountUser;
  std::string name;
  bool disabled = false;
  bool operator==(const AccountRow&) const = default;
};
std::optional<AccountRow> ParseAccountLine(std::string_view line);

// "+ <type> <disabled> <name> <password>", the first line of GETINFO's reply
// (an empty password leaves the line ending in a blank).
struct AccountHeader {
  int type = AccountUser;
  bool disabled = false;
  std::string name;
  std::string password;
  bool operator==(const AccountHeader&) const = default;
};
std::optional<AccountHeader> ParseAccountHeader(std::string_view line);

// "+ <name server> <administrator> <smtp running> <pop3 running>", split on
// single blanks, so an empty name server leaves two blanks after the sign.
struct SystemInfo {
  std::string nameServer;
  std::string administrator;
  bool smtpRunning = false;
  bool popRunning = false;
  bool operator==(const SystemInfo&) const = default;
};
std::optional<SystemInfo> ParseSystemInfo(std::string_view line);

// The text split at every blank (two blanks give an empty field between them).
std::vector<std::string_view> SplitOnBlanks(std::string_view text);

}  // namespace ostrane::falkrin
