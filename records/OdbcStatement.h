#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrane {

class CDatabase;

// A value passed to or read from SQL: NULL, an integer or text.
using SqlValue = std::variant<std::monostate, long long, std::string>;

// One ODBC statement handle on an open connection; the record layer's only path to
// the driver. Values always travel as bound parameters, never pasted into SQL text.
// Every failing call throws CDBException with the driver's diagnostic text.
class OdbcStatement {
 public:
  // A statement of its own, freed at the end: ExecuteDirect.
  explicit OdbcStatement(CDatabase& database);
  // The statement `sql`, kept prepared by the connection between uses
  // (prepared here when it was not): Run it.
  OdbcStatement(CDatabase& database, std::string sql);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  // Runs a statement without parameters.
  void ExecuteDirect(std::string_view sql);
  // Runs the kept statement with these values for its '?' markers (they must
  // stay alive until the call returns).
  void Run(const std::vector<SqlValue>& parameters = {});

  // Advances to the next result row; false once the rows are exhausted.
  bool Fetch();
  // Column values of the current row (columns count from 1); nullopt for NULL.
  std::optional<std::string> GetText(int column);
  std::optional<long long> GetInteger(int column);

  // Rows changed by the last INSERT, UPDATE or DELETE.
  long long RowCount();

 private:
  void BindParameters(const std::vector<SqlValue>& parameters);

  void* m_hstmt = nullptr;
  std::vector<long> m_indicators;
  CDatabase* m_keptBy = nullptr;  // a kept statement: the connection it goes back to
  std::string m_sql;              // ... its text
  bool m_reusable = false;        // ... prepared, and its last run succeeded
};

}  // namespace ostrane
