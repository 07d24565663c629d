/*
 * Get opens the connection on first use; if OpenEx throws, nothing is stored and the next Get
 * tries again.
 */
#include "serverhost/SessionConnection.h"

namespace ostrane {

CDatabase& SessionConnection::Get() {
  if (!database_) {
    auto database = std::make_unique<CDatabase>();
    database->OpenEx(connect_, CDatabase::noOdbcDialog);
    database_ = std::move(database);
  }
  return *database_;
}

}  // namespace ostrane
