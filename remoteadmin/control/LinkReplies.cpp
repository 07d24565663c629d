/*
 * Parses the server's reply lines that carry data into values. Most readers first require the "+ "
 * prefix through AfterPlus. They then cut fields at the first or last blank, so a name may hold
 * blanks, and read numbers with Number. ParseSystemInfo instead splits the whole line with
 * SplitOnBlanks.
 */
#include "remoteadmin/control/LinkReplies.h"

#include <charconv>

namespace ostrane::falkrin {
namespace {

std::optional<int> Number(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text, trailing characters and values outside int. A leading plus or blank is
  // refused, while a leading minus is read, so "-1" gives -1.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The text after "+ " (nothing when the line does not start so).
std::optional<std::string_view> AfterPlus(std::string_view line) {
  if (line.substr(0, 2) != "+ ") return std::nullopt;
  return line.substr(2);
}

}  // namespace

std::vector<std::string_view> SplitOnBlanks(std::string_view text) {
  std::vector<std::string_view> fields;
  // Every call yields at least one field: "" gives one empty field, and "a  b" gives a, an empty
  // field and b.
  for (std::size_t start = 0;;) {
    std::size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
}

std::optional<std::string> ParseDomainLine(std::string_view line) {
  auto rest = AfterPlus(line);
  if (!rest) return std::nullopt;
  std::size_t afterIndex = rest->find(' ');
  if (afterIndex == std::string_view::npos) return std::nullopt;
  auto index = Number(rest->substr(0, afterIndex));
  std::string_view name = rest->substr(afterIndex + 1);
  // "+ 0 example.org" gives example.org. The name is everything after the first blank, and a
  // negative index is refused.
  if (!index || *index < 0 || name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> ParseLockedDomain(std::string_view line) {
  constexpr std::string_view kBefore = "+ Domain \"";
  constexpr std::string_view kAfter = "\" locked and ready.";
  // The size test requires at least one character between the quotes.
  if (line.size() <= kBefore.size() + kAfter.size() || !line.starts_with(kBefore) || !line.ends_with(kAfter)) {
    return std::nullopt;
  }
  return std::string(line.substr(kBefore.size(), line.size() - kBefore.size() - kAfter.size()));
}

std::optional<AccountRow> ParseAccountLine(std::string_view line) {
  // An auto responder's name may hold blanks: the name is everything between
  // the type and the disabled flag.
  auto rest = AfterPlus(line);
  if (!rest) return std::nullopt;
  std::size_t afterType = rest->find(' ');
  std::size_t beforeFlag = rest->rfind(' ');
  // A rest with a single blank makes both finds meet, so the line is refused. "+ 2 Out of office
  // 1" gives type 2, name "Out of office" and disabled.
  if (afterType == std::string_view::npos || beforeFlag <= afterType) return std::nullopt;
  auto type = Number(rest->substr(0, afterType));
  auto disabled = Number(rest->substr(beforeFlag + 1));
  std::string_view name = rest->substr(afterType + 1, beforeFlag - afterType - 1);
  if (!type || !disabled || name.empty()) return std::nullopt;
  // Any nonzero flag counts as disabled.
  return AccountRow{*type, std::string(name), *disabled != 0};
}

std::optional<AccountHeader> ParseAccountHeader(std::string_view line) {
  auto rest = AfterPlus(line);
  if (!rest) return std::nullopt;
  std::size_t afterType = rest->find(' ');
  if (afterType == std::string_view::npos) return std::nullopt;
  std::size_t afterFlag = rest->find(' ', afterType + 1);
  if (afterFlag == std::string_view::npos) return std::nullopt;
  auto type = Number(rest->substr(0, afterType));
  auto disabled = Number(rest->substr(afterType + 1, afterFlag - afterType - 1));
  if (!type || !disabled) return std::nullopt;
  // The password is the last word; an auto responder's name may hold blanks.
  std::string_view both = rest->substr(afterFlag + 1);
  // "+ 0 0 alice secret" splits at the last blank into alice and secret, and "+ 0 0 alice " gives
  // alice and an empty password. With no blank, the whole rest is the name.
  std::size_t split = both.rfind(' ');
  AccountHeader header{*type, *disabled != 0, std::string(both), {}};
  if (split != std::string_view::npos) {
    header.name = std::string(both.substr(0, split));
    header.password = std::string(both.substr(split + 1));
  }
  // A rest that starts with a blank, as in "+ 0 0  pw", leaves the name empty, so the line is
  // refused.
  if (header.name.empty()) return std::nullopt;
  return header;
}

std::optional<SystemInfo> ParseSystemInfo(std::string_view line) {
  auto fields = SplitOnBlanks(line);
  // Exactly five fields are required, so a name server or administrator that holds a blank is
  // refused.
  if (fields.size() != 5 || fields[0] != "+") return std::nullopt;
  auto smtp = Number(fields[3]);
  auto pop = Number(fields[4]);
  if (!smtp || !pop) return std::nullopt;
  return SystemInfo{std::string(fields[1]), std::string(fields[2]), *smtp != 0, *pop != 0};
}

}  // namespace ostrane::falkrin
