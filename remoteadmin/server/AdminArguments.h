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

// The fixed forms are read whole: a line with more words than its form, or
// with a flag or number that is not one, fits no form and changes nothing, so
// no word is dropped while the command answers success. Blanks after the last
// word are no word.

// DOMAIN's number: one word of decimal digits (a value past 32 bits reads as
// the largest, which no list reaches). Nothing for anything else.
std::optional<long> ParseDomainNumber(std::string_view argument);

// "%s %s %d": two words and, optionally, the disabled flag "1" or "0" (missing: 0).
struct NamePasswordNumber {
  std::string name;
  std::string password;
  long number = 0;
};
std::optional<NamePasswordNumber> ParseNamePasswordNumber(std::string_view argument);

// "%s", "%s %s" and "%s %s %s": exactly that many words.
std::optional<std::string> ParseOneWord(std::string_view argument);
std::optional<std::array<std::string, 2>> ParseTwoWords(std::string_view argument);
std::optional<std::array<std::string, 3>> ParseThreeWords(std::string_view argument);

// CHPASS: the user is what precedes the first blank, the password the run of
// non-blank characters right after that blank, and nothing but blanks may
// follow. Nothing when the argument holds no blank or either is empty (two
// blanks would give an empty password, one no client could log in with) or a
// further word follows.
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
