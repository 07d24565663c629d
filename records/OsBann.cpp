/*
 * Binds one address rule by name: the Allow flag, its domain, each octet's Lo and Hi bounds as
 * ints, and the Sequence.
 */
#include "records/OsBann.h"

#include <utility>

namespace ostrane {

OsBann::OsBann(CDatabase* database, ColumnSelection columns)
    : CRecordset(database, std::move(columns)) {
  BindBool("Allow", m_Allow);
  BindLong("DomainID", m_DomainID);
  BindInt("IP1 Lo", m_IP1_Lo);
  BindInt("IP2 Hi", m_IP2_Hi);
  BindInt("IP2 Lo", m_IP2_Lo);
  BindInt("IP3 Hi", m_IP3_Hi);
  BindInt("IP3 Lo", m_IP3_Lo);
  BindInt("IP4 Hi", m_IP4_Hi);
  BindInt("IP4 Lo", m_IP4_Lo);
  BindLong("Sequence", m_Sequence);
  // IP1 Hi is bound last, after Sequence, rather than next to IP1 Lo.
  BindInt("IP1 Hi", m_IP1_Hi);
}

}  // namespace ostrane
