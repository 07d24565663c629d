#include "remoteadmin/control/CommandArguments.h"

#include "remoteadmin/AdminProtocol.h"

#include <algorithm>
#include <cctype>

namespace ostrane::falkrin {
namespace {

bool Printable(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7E;
  });
}

}  // namespace

std::optional<ArgumentRefusal> CheckWord(std::string_view value, std::string_view what) {
  if (value.empty()) return ArgumentRefusal{std::string(what), ArgumentProblem::Empty};
  if (!Printable(value)) return ArgumentRefusal{std::string(what), ArgumentProblem::NotPrintable};
  if (value.find(' ') != std::string_view::npos) return ArgumentRefusal{std::string(what), ArgumentProblem::Blank};
  return std::nullopt;
}

std::optional<ArgumentRefusal> CheckTextField(std::string_view value, std::string_view what) {
  if (value.empty()) return ArgumentRefusal{std::string(what), ArgumentProblem::Empty};
  if (!Printable(value)) return ArgumentRefusal{std::string(what), ArgumentProblem::NotPrintable};
  if (value.front() == ' ') return ArgumentRefusal{std::string(what), ArgumentProblem::LeadingBlank};
  return std::nullopt;
}

std::optional<ArgumentRefusal> CheckArgumentLength(std::string_view argument) {
  if (argument.size() > remoteadmin::kArgumentMax) return ArgumentRefusal{"command", ArgumentProblem::TooLong};
  return std::nullopt;
}

std::string Describe(const ArgumentRefusal& refusal) {
  std::string what = refusal.value;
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
  return what;
}

}  // namespace ostrane::falkrin
