#include "records/ImmediateTransaction.h"

#include "records/Database.h"

namespace ostrane {

CImmediateTransaction::CImmediateTransaction(CDatabase& database) : m_database(database) {
  m_database.ExecuteSQL("BEGIN IMMEDIATE");
}

CImmediateTransaction::~CImmediateTransaction() {
  if (!m_active) return;
  try {
    m_database.ExecuteSQL("ROLLBACK");
  } catch (...) {
    // The connection may be gone already; nothing was committed either way.
  }
}

void CImmediateTransaction::Commit() {
  m_database.ExecuteSQL("COMMIT");
  m_active = false;
}

}  // namespace ostrane
