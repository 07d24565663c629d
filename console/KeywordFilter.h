#pragma once

// The filter over the accounts' lookup view that the Users page's keyword
// search builds from its check boxes.

#include <string>
#include <string_view>

namespace ostrane::console {

struct KeywordSearch {
  std::string keyword;
  bool allFields = false;   // "Check All Search Fields"
  bool byNumericId = false;
  bool byName = false;      // first or last name
  bool byUserName = false;
};

// "(<parts>) AND DOMAINID = <domainId>", the keyword escaped in every text
// part, so the OR of the parts never reaches another domain's accounts. The ID
// part is used only when the keyword is a whole number; when no chosen part
// applies the filter matches nothing. Empty when no field is chosen.
std::string BuildKeywordFilter(const KeywordSearch& search, long domainId);

}  // namespace ostrane::console
