#pragma once

#include <string>

#include "records/Recordset.h"

namespace ostrane {

// One allow (Allow = true) or block rule of a domain for a range of IPv4
// addresses: each octet matches Lo..Hi. Sequence orders the rules of a domain.
class OsBann : public CRecordset {
 public:
  // database: a shared connection, or nullptr to open one with GetDefaultConnect().
  // columns: the columns to bind by name (for example {"Allow", "DomainID"}); empty binds all.
  explicit OsBann(CDatabase* database = nullptr, ColumnSelection columns = {});

  std::string GetDefaultSQL() const override { return "[Banns]"; }

  bool m_Allow = false;
  long m_DomainID = 0;
  int m_IP1_Lo = 0;
  int m_IP2_Hi = 0;
  int m_IP2_Lo = 0;
  int m_IP3_Hi = 0;
  int m_IP3_Lo = 0;
  int m_IP4_Hi = 0;
  int m_IP4_Lo = 0;
  long m_Sequence = 0;
  int m_IP1_Hi = 0;
};

}  // namespace ostrane
