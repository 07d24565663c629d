/*
 * Splits and checks administration command lines, treating only the space character as a blank, so
 * tabs and other bytes stay inside words. ParseVerb separates the command word from its argument.
 * Each fixed-form parser runs SplitWords over the argument and accepts only an exact word count,
 * otherwise returning nothing. ParseUserAndPassword reads CHPASS by its own single-blank rule.
 * MaskPasswords reuses ParseVerb and SplitWords to hide passwords before a line is traced.
 */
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
  // Leading blanks are skipped here, so SplitWords can pass back the rest, which begins with a
  // blank, unchanged.
  text = SkipBlanks(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return {text.substr(0, end), text.substr(end)};
}

}  // namespace

// Only ASCII 'A' to 'Z' change; every other byte is copied unchanged.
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
    // An empty word means only blanks or nothing remained, so an empty or all-blank argument
    // yields no words.
    if (word.empty()) break;
    words.emplace_back(word);
    argument = rest;
  }
  return words;
}

std::string FirstWord(std::string_view argument) { return std::string(TakeWord(argument).first); }

std::optional<long> ParseDomainNumber(std::string_view argument) {
  auto words = SplitWords(argument);
  if (words.size() != 1) return std::nullopt;
  long long value = 0;
  for (char c : words[0]) {
    if (c < '0' || c > '9') return std::nullopt;
    // The value is clamped at INT_MAX at every digit, so the long long cannot overflow however
    // many digits come: "99999999999" gives 2147483647, and "007" gives 7.
    value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<long>(value);
}

std::optional<NamePasswordNumber> ParseNamePasswordNumber(std::string_view argument) {
  auto words = SplitWords(argument);
  if (words.size() != 2 && words.size() != 3) return std::nullopt;
  long flag = 0;
  if (words.size() == 3) {
    // The flag must be exactly "0" or "1"; "01" or "2" refuses the whole argument.
    if (words[2] != "0" && words[2] != "1") return std::nullopt;
    flag = words[2] == "1" ? 1 : 0;
  }
  return NamePasswordNumber{words[0], words[1], flag};
}

std::optional<std::string> ParseOneWord(std::string_view argument) {
  auto words = SplitWords(argument);
  if (words.size() != 1) return std::nullopt;
  return words[0];
}

std::optional<std::array<std::string, 2>> ParseTwoWords(std::string_view argument) {
  auto words = SplitWords(argument);
  if (words.size() != 2) return std::nullopt;
  return std::array<std::string, 2>{words[0], words[1]};
}

std::optional<std::array<std::string, 3>> ParseThreeWords(std::string_view argument) {
  auto words = SplitWords(argument);
  if (words.size() != 3) return std::nullopt;
  return std::array<std::string, 3>{words[0], words[1], words[2]};
}

std::optional<std::pair<std::string, std::string>> ParseUserAndPassword(std::string_view argument) {
  // For "bob  pw" (two blanks), blank is 3 and afterBlank is " pw", so end stays 0 and nothing is
  // returned. "bob pw " gives ("bob", "pw").
  std::size_t blank = argument.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view afterBlank = argument.substr(blank + 1);
  std::size_t end = 0;
  while (end < afterBlank.size() && !IsBlank(afterBlank[end])) ++end;
  if (blank == 0 || end == 0) return std::nullopt;
  // Any further word, as in "bob pw x", refuses the argument.
  if (!SkipBlanks(afterBlank.substr(end)).empty()) return std::nullopt;
  return std::pair<std::string, std::string>{std::string(argument.substr(0, blank)),
                                             std::string(afterBlank.substr(0, end))};
}

bool IsAcceptableAccountName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set of refused characters; a plain literal would
  // end at it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string MaskPasswords(std::string_view line) {
  CommandLine parsed = ParseVerb(line);
  std::string word = ToLowerAscii(parsed.word);
  // A line without an argument, such as a bare "PASS", is traced unchanged.
  if (parsed.argument.empty()) return std::string(line);
  if (word == "pass") return parsed.word + " " + kPasswordMask;
  if (word == "chpass") {
    std::size_t blank = parsed.argument.find(' ');
    // With no blank, find returns npos and substr takes the whole argument, so "CHPASS bob" traces
    // as "CHPASS bob ********".
    return parsed.word + " " + parsed.argument.substr(0, blank) + " " + kPasswordMask;
  }
  if (word == "chadmin" || word == "adduser" || word == "addfwd" || word == "edituser" || word == "editfwd") {
    auto words = SplitWords(parsed.argument);
    std::string masked = parsed.word;
    // Word 1, the password, is masked and runs of blanks become one: "ADDUSER bob pw 1" traces as
    // "ADDUSER bob ******** 1".
    for (std::size_t i = 0; i < words.size(); ++i) masked += " " + (i == 1 ? std::string(kPasswordMask) : words[i]);
    return masked;
  }
  return std::string(line);
}

}  // namespace ostrane::dunmere
