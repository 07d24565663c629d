/*
 * Keeps a list of SQL texts, each paired with a prepared ODBC statement handle, with the newest
 * last. Take searches from the newest end and removes the pair it finds, so the handle belongs to
 * the caller until it is passed back through Keep. Keep adds at the end, freeing the oldest handle
 * once kMostKept are held. FreeAll and the destructor free whatever is still held.
 */
#include "records/PreparedStatements.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

namespace ostrane {

PreparedStatements::~PreparedStatements() { FreeAll(); }

// The same text may be kept more than once; Take returns the handle kept most recently and leaves
// any older ones in place.
void* PreparedStatements::Take(std::string_view sql) {
  // From the most recent: a text used again soon is found first.
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
    if (it->first == sql) {
      void* hstmt = it->second;
      // std::next(it).base() is the forward iterator to the element `it` names, so this erases the
      // found pair itself.
      kept_.erase(std::next(it).base());
      return hstmt;
    }
  }
  return nullptr;
}

void PreparedStatements::Keep(std::string sql, void* hstmt) {
  // Evicting before the add keeps the count at or below kMostKept, e.g. a 33rd Keep frees the
  // first-kept handle and leaves 32.
  if (kept_.size() >= kMostKept) {
    SQLFreeHandle(SQL_HANDLE_STMT, kept_.front().second);
    kept_.erase(kept_.begin());
  }
  kept_.emplace_back(std::move(sql), hstmt);
}

void PreparedStatements::FreeAll() {
  // Only handles still held are freed; handles taken out are the caller's to keep or free.
  for (auto& [sql, hstmt] : kept_) SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
  kept_.clear();
}

}  // namespace ostrane
