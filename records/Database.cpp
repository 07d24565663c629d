#include "records/Database.h"

#include <sql.h>
#include <sqlext.h>

#include <strings.h>

#include <mutex>

#include "records/DBException.h"
#include "records/OdbcDiagnostics.h"
#include "records/OdbcEnvironment.h"
#include "records/OdbcStatement.h"

namespace ostrane {
namespace {

// The class library's form "ODBC;DSN=..." names the ODBC layer itself; the driver
// manager only understands what follows.
std::string WithoutOdbcPrefix(std::string_view connect) {
  constexpr std::string_view prefix = "ODBC;";
  if (connect.size() >= prefix.size() &&
      strncasecmp(connect.data(), prefix.data(), prefix.size()) == 0) {
    connect.remove_prefix(prefix.size());
  }
  return std::string(connect);
}

// The SQLite driver keeps the connections of an ODBC environment in a list that it
// changes, unguarded, when a connection is made and when it is closed; the driver
// manager does not serialise those calls across connections (Threading 2). Two
// threads connecting or disconnecting at once corrupted that list (measured: threads
// spinning forever inside the driver). Connects and disconnects of this process
// therefore take turns; everything else on a connection runs in parallel.
std::mutex& ConnectionListMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

CDatabase::~CDatabase() { Close(); }

bool CDatabase::OpenEx(std::string_view connect, unsigned options) {
  if ((options & ~static_cast<unsigned>(noOdbcDialog)) != 0) {
    throw CDBException("Unsupported database open option.");
  }
  if (IsOpen()) throw CDBException("The database connection is already open.");

  SQLHENV henv = OdbcEnvironment();
  std::lock_guard<std::mutex> lock(ConnectionListMutex());
  SQLHDBC hdbc = SQL_NULL_HDBC;
  CheckOdbc(SQLAllocHandle(SQL_HANDLE_DBC, henv, &hdbc), SQL_HANDLE_ENV, henv);

  std::string text = WithoutOdbcPrefix(connect);
  SQLCHAR completed[1024];
  SQLSMALLINT completedLength = 0;
  SQLRETURN rc = SQLDriverConnect(hdbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                  static_cast<SQLSMALLINT>(text.size()), completed,
                                  static_cast<SQLSMALLINT>(sizeof completed), &completedLength,
                                  SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    try {
      CheckOdbc(rc, SQL_HANDLE_DBC, hdbc);
    } catch (...) {
      SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
      throw;
    }
  }
  m_hdbc = hdbc;
  return true;
}

bool CDatabase::Open(std::string_view connect) { return OpenEx(connect, 0); }

void CDatabase::ExecuteSQL(std::string_view statement) {
  OdbcStatement(*this).ExecuteDirect(statement);
}

void CDatabase::Close() {
  if (m_hdbc == nullptr) return;
  m_statements.FreeAll();
  std::lock_guard<std::mutex> lock(ConnectionListMutex());
  SQLDisconnect(m_hdbc);
  SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
  m_hdbc = nullptr;
}

long long CDatabase::GetLastInsertId() {
  OdbcStatement statement(*this, "SELECT last_insert_rowid()");
  statement.Run();
  if (!statement.Fetch()) throw CDBException("The new row's key could not be read.");
  return statement.GetInteger(1).value_or(0);
}

}  // namespace ostrane
