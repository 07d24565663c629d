#pragma once

// Checks of the values the link writes into command lines. The server keeps
// only the printable characters 0x20 to 0x7E of a line, splits its arguments at
// blanks and cuts an argument after kArgumentMax characters, all without
// saying so; a value it would change is refused here and nothing is sent.

#include <optional>
#include <string>
#include <string_view>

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

// A sentence for the user, e.g. "The password holds a character the server cannot keep."
std::string Describe(const ArgumentRefusal& refusal);

}  // namespace ostrane::falkrin
