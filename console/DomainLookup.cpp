/*
 * Opens a temporary [Domain] record that binds only ID and Name, filtered by the ID; when no row
 * matches, the result is empty.
 */
#include "console/DomainLookup.h"

#include "records/Domains.h"
#include "records/SqlText.h"

namespace ostrane::console {

std::optional<std::string> DomainNameOf(CDatabase& db, long domainId) {
  CDomains domain(&db, {"ID", "Name"});
  domain.m_strFilter = FormatFilter("ID = %ld", domainId);
  domain.Open();
  if (domain.IsEOF()) return std::nullopt;
  return domain.m_Name;
}

}  // namespace ostrane::console
