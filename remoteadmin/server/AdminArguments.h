#pragma once

// The text handling of the administration protocol: splitting a received line
// into its command word and argument, reading the argument forms of the
// commands ("%s %s %d" and the like), checking account names, and masking the
// passwords of a line before it is traced.

#include "remoteadmin/AdminProtocol.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrane::dunmere {

using remoteadmin::kCommandWordMax;

struct CommandLine {
  std::string word;      // at most kCommandWordMax characters
  std::string argument;  // the rest of the line, whole
};

// The command word is the run of non-blank characters at the start, cut after
// kCommandWordMax (the rest of a longer word begins the argument); blanks are
// skipped; the argument is the rest. It is never cut: a value cut short would
// be stored as another one, so only the line's own bound limits it.
CommandLine ParseVerb(std::string_view line);

// The blank-separated words of an argument.
std::vector<std::string> SplitWords(std::string_view argument);
std::string FirstWord(std::string_view argument);

// A number as the protocol reads it: optional blanks, an optional sign, then
// digits; anything that does not start so reads as 0. Clamped to 32 bits.
long ReadNumber(std::string_view text);

// "%s %s %d": two non-empty words and a number (missing or not a number: 0;
// anything after the number is ignored).
struct NamePasswordNumber {
  std::string name;
  std::string password;
  long number = 0;
};
std::optional<NamePasswordNumber> ParseNamePasswordNumber(std::string_view argument);

// "%s %s" and "%s %s %s": that many non-empty words (more are ignored).
std::optional<std::array<std::string, 2>> ParseTwoWords(std::string_view argument);
std::optional<std::array<std::string, 3>> ParseThreeWords(std::string_view argument);

// CHPASS: the user is what precedes the first blank, the password the run of
// non-blank characters right after that blank. Nothing when the argument
// holds no blank or either is empty (two blanks would give an empty password,
// one no client could log in with).
std::optional<std::pair<std::string, std::string>> ParseUserAndPassword(std::string_view argument);

// Account names become file names in the domain's mailbox directory: a name
// holding '/', '\' or NUL, or one that is "." or "..", is refused.
bool IsAcceptableAccountName(std::string_view name);

// The line as it may be traced: the password of PASS, CHPASS, CHADMIN, ADDUSER,
// ADDFWD, EDITUSER and EDITFWD replaced by a fixed mask.
std::string MaskPasswords(std::string_view line);
inline constexpr char kPasswordMask[] = "********";

std::string ToLowerAscii(std::string_view text);

}  // namespace ostrane::dunmere
