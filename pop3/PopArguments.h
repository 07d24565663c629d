#pragma once

// Splitting a POP3 command line and reading its numeric arguments. Every
// command handler takes its argument through these, so none parses by hand.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrane {

struct PopCommandLine {
  static constexpr std::size_t kWordMax = 10;       // longer words are cut (and then unknown)
  static constexpr std::size_t kArgumentMax = 100;  // longer arguments are cut

  std::string word;
  std::string argument;

  // The word: the leading characters up to the first blank or tab, at most
  // kWordMax; then blanks are skipped; the argument is the rest up to CR, LF or
  // the end, at most kArgumentMax characters.
  static PopCommandLine Parse(std::string_view line);
};

// A message number: decimal digits only, 1 to 2^31-1; nothing otherwise.
std::optional<std::int32_t> ParseMessageNumber(std::string_view text);

// The two numbers of TOP ("<message> <lines>"); nothing when either is missing
// or is not a number (the line count may be 0).
struct TopArguments {
  std::int32_t message = 0;
  std::int32_t lines = 0;
};
std::optional<TopArguments> ParseTopArguments(std::string_view text);

}  // namespace ostrane
