/*
 * Checks the values of a command before anything is sent and returns the first refusal found, or
 * none. Each command's checker passes its per-value word or text-field checks to FirstOf in order.
 * FirstOf then checks the length of the argument line the writer would build from those values.
 * Describe turns a refusal into a sentence for the user.
 */
#include "remoteadmin/control/CommandArguments.h"

#include "remoteadmin/AdminProtocol.h"

#include <algorithm>
#include <cctype>

namespace ostrane::falkrin {
namespace {

// Accepts only 0x20 through 0x7E, so a blank passes here, while a tab, DEL or any byte of a
// multi-byte UTF-8 character fails.
bool Printable(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7E;
  });
}

}  // namespace

// The checks run in the order empty, non-printable, blank, so "a\tb" is reported as NotPrintable
// and not as Blank.
std::optional<ArgumentRefusal> CheckWord(std::string_view value, std::string_view what) {
  if (value.empty()) return ArgumentRefusal{std::string(what), ArgumentProblem::Empty};
  if (!Printable(value)) return ArgumentRefusal{std::string(what), ArgumentProblem::NotPrintable};
  if (value.find(' ') != std::string_view::npos) return ArgumentRefusal{std::string(what), ArgumentProblem::Blank};
  return std::nullopt;
}

std::optional<ArgumentRefusal> CheckTextField(std::string_view value, std::string_view what) {
  if (value.empty()) return ArgumentRefusal{std::string(what), ArgumentProblem::Empty};
  if (!Printable(value)) return ArgumentRefusal{std::string(what), ArgumentProblem::NotPrintable};
  // Only a leading blank is refused; trailing blanks pass unchanged.
  if (value.front() == ' ') return ArgumentRefusal{std::string(what), ArgumentProblem::LeadingBlank};
  return std::nullopt;
}

std::optional<ArgumentRefusal> CheckArgumentLength(std::string_view argument) {
  // The refusal always names "command", whichever value made the line long; Describe's TooLong
  // sentence does not use the name.
  if (argument.size() > remoteadmin::kArgumentMax) return ArgumentRefusal{"command", ArgumentProblem::TooLong};
  return std::nullopt;
}

std::string UserArguments(std::string_view user, std::string_view password, bool disabled) {
  // Example: ("ann", "pw", true) gives "ann pw 1".
  return std::string(user) + " " + std::string(password) + " " + (disabled ? "1" : "0");
}

namespace {

// The first refusal of a list of checks, else the argument line's length.
Refusal FirstOf(std::initializer_list<Refusal> checks, std::string_view argument) {
  // All checks have already run when the list is built; the first refusal in list order wins, and
  // the length is checked only when none refused.
  for (const auto& check : checks) {
    if (check) return check;
  }
  return CheckArgumentLength(argument);
}

}  // namespace

Refusal CheckLoginArguments(std::string_view user, std::string_view password) {
  // User and password each go on their own line, so each is checked alone against the length
  // limit.
  if (auto refused = FirstOf({CheckWord(user, "user name")}, user)) return refused;
  // The server takes the whole rest of the PASS line, past the blanks after
  // the command word: inner and trailing blanks reach it unchanged.
  return FirstOf({CheckTextField(password, "password")}, password);
}

Refusal CheckUserArguments(std::string_view user, std::string_view password) {
  // The length is measured on the line with the flag "0"; the flag is always one character, so its
  // value does not change the length.
  return FirstOf({CheckWord(user, "user name"), CheckWord(password, "password")}, UserArguments(user, password, false));
}

Refusal CheckAdminArguments(std::string_view user, std::string_view password) {
  return FirstOf({CheckWord(user, "administrator name"), CheckWord(password, "password")},
                 std::string(user) + " " + std::string(password));
}

Refusal CheckNameServerArgument(std::string_view nameServer) {
  return FirstOf({CheckWord(nameServer, "name server")}, nameServer);
}

Refusal CheckDomainArguments(std::string_view name, std::string_view address, std::string_view directory) {
  return FirstOf({CheckWord(name, "domain name"), CheckWord(address, "IP address"), CheckWord(directory, "directory")},
                 std::string(name) + " " + std::string(address) + " " + std::string(directory));
}

Refusal CheckForwardArguments(std::string_view name, std::string_view password,
                              const std::vector<std::string>& addresses) {
  // Each address is checked alone against the limit, as each goes in its own QUEFWD. The first bad
  // address stops the loop before the name and password are checked.
  for (const auto& address : addresses) {
    if (auto refused = FirstOf({CheckWord(address, "forward address")}, address)) return refused;
  }
  return CheckUserArguments(name, password);
}

Refusal CheckAutoResponderArguments(std::string_view name, const std::vector<std::string>& fields) {
  static const char* const kFields[] = {"subject", "introduction", "message file"};
  for (std::size_t i = 0; i < 3; ++i) {
    // A missing field becomes an empty view and is refused as Empty; fields past the third are
    // ignored.
    std::string_view field = i < fields.size() ? std::string_view(fields[i]) : std::string_view();
    if (auto refused = FirstOf({CheckTextField(field, kFields[i])}, field)) return refused;
  }
  // The name is checked last, so a bad field is reported before a bad name.
  return FirstOf({CheckWord(name, "user name")}, name);
}

std::string Describe(const ArgumentRefusal& refusal) {
  std::string what = refusal.value;
  // Capitalises the first letter, so "user name" becomes "User name must not be empty."
  if (!what.empty()) what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
  switch (refusal.problem) {
    case ArgumentProblem::Empty: return what + " must not be empty.";
    case ArgumentProblem::NotPrintable: return what + " may hold only plain printable ASCII characters.";
    case ArgumentProblem::Blank: return what + " must not hold blanks.";
    case ArgumentProblem::LeadingBlank: return what + " must not begin with a blank.";
    case ArgumentProblem::TooLong:
      return "The values are too long: the server takes at most " + std::to_string(remoteadmin::kArgumentMax) +
             " characters after the command word.";
  }
  // Reached only for a problem value outside the listed enumerators.
  return what;
}

}  // namespace ostrane::falkrin
