#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrane {

// The statements of one connection kept prepared between uses, by their SQL
// text: a query or insert run again with the same text (the same filter, the
// same columns) skips the driver's parse and plan, which costs more than
// running it. At most kMostKept are kept; the one unused the longest goes
// first. A statement in use is not in here, so two uses of one text at once
// each get a handle of their own.
class PreparedStatements {
 public:
  static constexpr std::size_t kMostKept = 32;

  PreparedStatements() = default;
  ~PreparedStatements();
  PreparedStatements(const PreparedStatements&) = delete;
  PreparedStatements& operator=(const PreparedStatements&) = delete;

  // The kept handle prepared for `sql`, now the caller's; nullptr when none.
  void* Take(std::string_view sql);
  // Keeps a handle prepared for `sql`, its cursor closed and parameters reset.
  void Keep(std::string sql, void* hstmt);
  // Frees every kept handle (before the connection closes).
  void FreeAll();

  std::size_t Count() const { return kept_.size(); }

 private:
  std::vector<std::pair<std::string, void*>> kept_;  // the most recently kept last
};

}  // namespace ostrane
