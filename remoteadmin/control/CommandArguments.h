#pragma once

// Checks of the values the link writes into command lines. The server keeps
// only the printable characters 0x20 to 0x7E of a line and splits its
// arguments at blanks, without saying so, and refuses a line longer than it
// takes; a value it would change or refuse is refused here and nothing is sent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane::falkrin {

enum class ArgumentProblem {
  Empty,         // a required value is empty
  NotPrintable,  // a character outside 0x20..0x7E
  Blank,         // a blank inside a word
  LeadingBlank,  // a text field that begins with a blank
  TooLong,       // the argument after the command word exceeds kArgumentMax
};

struct ArgumentRefusal {
  std::string value;  // which value: "user name", "password", ...
  ArgumentProblem problem;
  bool operator==(const ArgumentRefusal&) const = default;
};

// A word: printable ASCII without blanks (0x21 to 0x7E), not empty.
std::optional<ArgumentRefusal> CheckWord(std::string_view value, std::string_view what);
// A text field (auto responder): printable ASCII, inner blanks allowed, not
// empty and not beginning with a blank.
std::optional<ArgumentRefusal> CheckTextField(std::string_view value, std::string_view what);
// The argument after the command word must fit what the server keeps.
std::optional<ArgumentRefusal> CheckArgumentLength(std::string_view argument);

// The values of one command, checked as the writer sends them: every word,
// every text field, and the length of the argument line they make.
using Refusal = std::optional<ArgumentRefusal>;
// USER, then PASS; the password is a text field (the server keeps the rest of its line).
Refusal CheckLoginArguments(std::string_view user, std::string_view password);
Refusal CheckUserArguments(std::string_view user, std::string_view password);      // ADDUSER, EDITUSER, ADDFWD, EDITFWD
Refusal CheckAdminArguments(std::string_view user, std::string_view password);     // CHADMIN
Refusal CheckNameServerArgument(std::string_view nameServer);                      // NS
Refusal CheckDomainArguments(std::string_view name, std::string_view address,
                             std::string_view directory);                          // ADDDOMAIN
// Each forward address (one QUEFWD each), then the account's name and password.
Refusal CheckForwardArguments(std::string_view name, std::string_view password,
                              const std::vector<std::string>& addresses);
// The three auto-responder fields (one QUEAR each; missing ones are empty), then the name.
Refusal CheckAutoResponderArguments(std::string_view name, const std::vector<std::string>& fields);

// The argument line of ADDUSER, EDITUSER, ADDFWD and EDITFWD.
std::string UserArguments(std::string_view user, std::string_view password, bool disabled);

// A sentence for the user, e.g. "The password holds a character the server cannot keep."
std::string Describe(const ArgumentRefusal& refusal);

}  // namespace ostrane::falkrin
