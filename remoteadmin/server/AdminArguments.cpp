#include "remoteadmin/server/AdminArguments.h"

#include <algorithm>
#include <climits>

namespace ostrane::dunmere {
namespace {

bool IsBlank(char c) { return c == ' '; }

std::string_view SkipBlanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

// The word at the start of `text` (no leading blanks expected) and what follows it.
std::pair<std::string_view, std::string_view> TakeWord(std::string_view text) {
  text = SkipBlanks(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return {text.substr(0, end), text.substr(end)};
}

}  // namespace

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

CommandLine ParseVerb(std::string_view line) {
  CommandLine parsed;
  std::size_t end = 0;
  while (end < line.size() && end < kCommandWordMax && !IsBlank(line[end])) ++end;
  parsed.word = std::string(line.substr(0, end));
  std::string_view rest = SkipBlanks(line.substr(end));
  parsed.argument = std::string(rest);
  return parsed;
}

std::vector<std::string> SplitWords(std::string_view argument) {
  std::vector<std::string> words;
  for (;;) {
    auto [word, rest] = TakeWord(argument);
    if (word.empty()) break;
    words.emplace_back(word);
    argument = rest;
  }
  return words;
}

std::string FirstWord(std::string_view argument) { return std::string(TakeWord(argument).first); }

long ReadNumber(std::string_view text) {
  text = SkipBlanks(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) value = -value;
  return static_cast<long>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::optional<NamePasswordNumber> ParseNamePasswordNumber(std::string_view argument) {
  auto [name, afterName] = TakeWord(argument);
  auto [password, afterPassword] = TakeWord(afterName);
  if (name.empty() || password.empty()) return std::nullopt;
  return NamePasswordNumber{std::string(name), std::string(password), ReadNumber(TakeWord(afterPassword).first)};
}

std::optional<std::array<std::string, 2>> ParseTwoWords(std::string_view argument) {
  auto words = SplitWords(argument);
  if (words.size() < 2) return std::nullopt;
  return std::array<std::string, 2>{words[0], words[1]};
}

std::optional<std::array<std::string, 3>> ParseThreeWords(std::string_view argument) {
  auto words = SplitWords(argument);
  if (words.size() < 3) return std::nullopt;
  return std::array<std::string, 3>{words[0], words[1], words[2]};
}

std::optional<std::pair<std::string, std::string>> ParseUserAndPassword(std::string_view argument) {
  std::size_t blank = argument.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view afterBlank = argument.substr(blank + 1);
  std::size_t end = 0;
  while (end < afterBlank.size() && !IsBlank(afterBlank[end])) ++end;
  if (blank == 0 || end == 0) return std::nullopt;
  return std::pair<std::string, std::string>{std::string(argument.substr(0, blank)),
                                             std::string(afterBlank.substr(0, end))};
}

bool IsAcceptableAccountName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string MaskPasswords(std::string_view line) {
  CommandLine parsed = ParseVerb(line);
  std::string word = ToLowerAscii(parsed.word);
  if (parsed.argument.empty()) return std::string(line);
  if (word == "pass") return parsed.word + " " + kPasswordMask;
  if (word == "chpass") {
    std::size_t blank = parsed.argument.find(' ');
    return parsed.word + " " + parsed.argument.substr(0, blank) + " " + kPasswordMask;
  }
  if (word == "chadmin" || word == "adduser" || word == "addfwd" || word == "edituser" || word == "editfwd") {
    auto words = SplitWords(parsed.argument);
    std::string masked = parsed.word;
    for (std::size_t i = 0; i < words.size(); ++i) masked += " " + (i == 1 ? std::string(kPasswordMask) : words[i]);
    return masked;
  }
  return std::string(line);
}

}  // namespace ostrane::dunmere
