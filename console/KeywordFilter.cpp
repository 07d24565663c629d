/*
 * Turns the Users page's keyword search into a SQL filter, joining the chosen parts with OR and
 * always confining them to one domain.
 */
#include "console/KeywordFilter.h"

#include "records/SqlText.h"

#include <charconv>
#include <optional>
#include <vector>

namespace ostrane::console {
namespace {

std::optional<long> WholeNumber(std::string_view text) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [last, error] = std::from_chars(text.data(), end, value);
  // Only a text that is wholly a base-10 long counts: "12" gives 12, while "", "12a" or " 12" give
  // nothing, and an out-of-range number sets error.
  if (text.empty() || error != std::errc() || last != end) return std::nullopt;
  return value;
}

}  // namespace

std::string BuildKeywordFilter(const KeywordSearch& search, long domainId) {
  const bool byId = search.allFields || search.byNumericId;
  const bool byUserName = search.allFields || search.byUserName;
  const bool byName = search.allFields || search.byName;
  if (!byId && !byUserName && !byName) return {};

  std::vector<std::string> parts;
  if (byId) {
    if (auto id = WholeNumber(search.keyword)) parts.push_back(FormatFilter("ID = %ld", *id));
  }
  if (byUserName) parts.push_back(FormatFilter("UserName = '%s'", search.keyword));
  if (byName) {
    parts.push_back(FormatFilter("[First Name] = '%s' OR [Last Name] = '%s'", search.keyword, search.keyword));
  }
  std::string either;
  for (const std::string& part : parts) either += (either.empty() ? "" : " OR ") + part;
  // An ID-only search for "bob" leaves no part, so "1 = 0" keeps the filter from matching every
  // account of the domain.
  if (either.empty()) either = "1 = 0";
  return "(" + either + ") AND DOMAINID = " + std::to_string(domainId);
}

}  // namespace ostrane::console
