/*
 * Reads POP3 command lines for the command handlers: Parse splits a line into a capped word and
 * argument, and the two number readers trim blanks and then go through ParseCount, so both refuse
 * signs, stray characters and overflow alike.
 */
#include "pop3/PopArguments.h"

#include <charconv>

namespace ostrane {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A non-negative decimal number that fits 31 bits, made only of digits.
std::optional<std::int32_t> ParseCount(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports overflow as an error and accepts a leading '-', hence the sign check; "12x"
  // fails because the digits end before the text does.
  if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' || text.front() == '+') {
    return std::nullopt;
  }
  return value;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

PopCommandLine PopCommandLine::Parse(std::string_view line) {
  PopCommandLine parsed;
  std::size_t i = 0;
  // Characters past kWordMax stay in the line and become the argument: "abcdefghijklm x" gives
  // word "abcdefghij" and argument "klm x".
  while (i < line.size() && !IsBlank(line[i]) && line[i] != '\r' && line[i] != '\n' &&
         parsed.word.size() < kWordMax) {
    parsed.word.push_back(line[i++]);
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  while (i < line.size() && line[i] != '\r' && line[i] != '\n' && parsed.argument.size() < kArgumentMax) {
    parsed.argument.push_back(line[i++]);
  }
  return parsed;
}

std::optional<std::int32_t> ParseMessageNumber(std::string_view text) {
  auto number = ParseCount(TrimBlanks(text));
  if (!number || *number < 1) return std::nullopt;
  return number;
}

std::optional<TopArguments> ParseTopArguments(std::string_view text) {
  text = TrimBlanks(text);
  std::size_t blank = text.find_first_of(" \t");
  // A lone number such as "3" has no blank, so TOP gets nothing; "3 5 7" fails when ParseCount
  // reads "5 7".
  if (blank == std::string_view::npos) return std::nullopt;
  auto message = ParseCount(text.substr(0, blank));
  auto lines = ParseCount(TrimBlanks(text.substr(blank)));
  if (!message || !lines) return std::nullopt;
  return TopArguments{*message, *lines};
}

}  // namespace ostrane
