/*
 * Wraps one ODBC statement handle. The one-argument constructor allocates a private handle for
 * ExecuteDirect; the SQL constructor first takes a prepared handle the connection keeps for that
 * exact text and prepares a new one only when none is kept. At destruction a kept statement closes
 * its cursor, drops its parameters and goes back to the connection's Statements(), anything else
 * is freed. Run binds the parameters, then executes; Fetch, GetText and GetInteger then read the
 * result row by row.
 */
#include "records/OdbcStatement.h"

#include <sql.h>
#include <sqlext.h>

#include <type_traits>
#include <utility>

#include "records/DBException.h"
#include "records/Database.h"
#include "records/OdbcDiagnostics.h"

namespace ostrane {

// BindParameters hands the elements of m_indicators, a vector of long, to the driver as SQLLEN
// pointers, so the two types must match.
static_assert(std::is_same_v<SQLLEN, long>, "parameter indicators are kept as long");

namespace {

// A new statement handle on the open connection.
void* AllocateStatement(CDatabase& database) {
  // Checked first, so a closed connection throws CDBException before SQLAllocHandle is reached.
  if (!database.IsOpen()) throw CDBException("The database connection is not open.");
  SQLHSTMT hstmt = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, database.Handle(), &hstmt);
  // Allocation errors are read from the connection handle, since no statement handle exists when
  // allocation fails.
  CheckOdbc(rc, SQL_HANDLE_DBC, database.Handle());
  return hstmt;
}

}  // namespace

OdbcStatement::OdbcStatement(CDatabase& database) : m_hstmt(AllocateStatement(database)) {}

OdbcStatement::OdbcStatement(CDatabase& database, std::string sql) : m_keptBy(&database), m_sql(std::move(sql)) {
  if (!database.IsOpen()) throw CDBException("The database connection is not open.");
  m_hstmt = database.Statements().Take(m_sql);
  // A handle from the connection's store counts as prepared at once; a new one becomes reusable
  // only after SQLPrepare succeeds below.
  m_reusable = m_hstmt != nullptr;
  if (m_hstmt != nullptr) return;
  m_hstmt = AllocateStatement(database);
  SQLRETURN rc = SQLPrepare(m_hstmt, reinterpret_cast<SQLCHAR*>(m_sql.data()), static_cast<SQLINTEGER>(m_sql.size()));
  CheckOdbc(rc, SQL_HANDLE_STMT, m_hstmt);  // the destructor frees the handle
  m_reusable = true;
}

OdbcStatement::~OdbcStatement() {
  if (m_hstmt == nullptr) return;
  // A handle goes back to the connection only when it is a kept statement, its last run succeeded,
  // the connection is open, and both closing its cursor and dropping its bound parameters succeed;
  // the && chain stops at the first false, and every other case frees it.
  if (m_keptBy != nullptr && m_reusable && m_keptBy->IsOpen() && SQL_SUCCEEDED(SQLFreeStmt(m_hstmt, SQL_CLOSE)) &&
      SQL_SUCCEEDED(SQLFreeStmt(m_hstmt, SQL_RESET_PARAMS))) {
    // m_sql is moved out as the store's key, since this object is ending.
    m_keptBy->Statements().Keep(std::move(m_sql), m_hstmt);
    return;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
}

void OdbcStatement::Run(const std::vector<SqlValue>& parameters) {
  // A run that fails leaves the statement to be freed rather than kept.
  m_reusable = false;
  BindParameters(parameters);
  SQLRETURN rc = SQLExecute(m_hstmt);
  // SQL_NO_DATA is not a failure; any other error throws while m_reusable is still false, so the
  // handle is freed instead of kept.
  if (rc != SQL_NO_DATA) CheckOdbc(rc, SQL_HANDLE_STMT, m_hstmt);
  m_reusable = true;
}

void OdbcStatement::ExecuteDirect(std::string_view sql) {
  std::string text(sql);
  SQLRETURN rc = SQLExecDirect(m_hstmt, reinterpret_cast<SQLCHAR*>(text.data()),
                               static_cast<SQLINTEGER>(text.size()));
  // A statement that changes no row answers SQL_NO_DATA; that is not a failure.
  if (rc != SQL_NO_DATA) CheckOdbc(rc, SQL_HANDLE_STMT, m_hstmt);
}

void OdbcStatement::BindParameters(const std::vector<SqlValue>& parameters) {
  // One indicator per parameter, sized before any binding, so the addresses handed to the driver
  // do not move during the loop.
  m_indicators.assign(parameters.size(), 0);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const SqlValue& value = parameters[i];
    // ODBC parameters count from 1, so the value at index 0 binds the first '?'.
    auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLLEN* indicator = reinterpret_cast<SQLLEN*>(&m_indicators[i]);
    SQLRETURN rc = SQL_SUCCESS;
    if (const auto* integer = std::get_if<long long>(&value)) {
      *indicator = 0;
      // Integers bind as 64-bit signed values pointing into the caller's vector, which is why the
      // values must outlive the call.
      rc = SQLBindParameter(m_hstmt, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                            const_cast<long long*>(integer), 0, indicator);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      *indicator = static_cast<SQLLEN>(text->size());
      // Text passes its exact byte count in the indicator rather than relying on a terminator; an
      // empty string declares column size 1 with length 0.
      rc = SQLBindParameter(m_hstmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            text->empty() ? 1 : text->size(), 0, const_cast<char*>(text->data()),
                            static_cast<SQLLEN>(text->size()), indicator);
    } else {
      *indicator = SQL_NULL_DATA;
      // The remaining alternative, std::monostate, binds as SQL NULL through SQL_NULL_DATA with no
      // buffer.
      rc = SQLBindParameter(m_hstmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0,
                            nullptr, 0, indicator);
    }
    CheckOdbc(rc, SQL_HANDLE_STMT, m_hstmt);
  }
}

bool OdbcStatement::Fetch() {
  SQLRETURN rc = SQLFetch(m_hstmt);
  if (rc == SQL_NO_DATA) return false;
  CheckOdbc(rc, SQL_HANDLE_STMT, m_hstmt);
  return true;
}

std::optional<std::string> OdbcStatement::GetText(int column) {
  std::string value;
  char buffer[1024];
  // Long text arrives in parts, each SQLGetData call continuing where the last stopped; a
  // 2500-byte value gives 1023, 1023, then 454 bytes ending with SQL_SUCCESS.
  for (;;) {
    SQLLEN length = 0;
    SQLRETURN rc = SQLGetData(m_hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer,
                              sizeof buffer, &length);
    if (rc == SQL_NO_DATA) break;  // every part of the value has been read
    CheckOdbc(rc, SQL_HANDLE_STMT, m_hstmt);
    // A NULL column yields nullopt, so callers can tell it from an empty string.
    if (length == SQL_NULL_DATA) return std::nullopt;
    // On truncation the buffer holds sizeof buffer - 1 bytes plus the terminator.
    std::size_t chunk = (length == SQL_NO_TOTAL || length >= static_cast<SQLLEN>(sizeof buffer))
                            ? sizeof buffer - 1
                            : static_cast<std::size_t>(length);
    value.append(buffer, chunk);
    // SQL_SUCCESS means the rest fit; SQL_SUCCESS_WITH_INFO loops for the next part.
    if (rc == SQL_SUCCESS) break;
  }
  return value;
}

std::optional<long long> OdbcStatement::GetInteger(int column) {
  SQLBIGINT value = 0;
  SQLLEN length = 0;
  SQLRETURN rc =
      SQLGetData(m_hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, &value, 0, &length);
  CheckOdbc(rc, SQL_HANDLE_STMT, m_hstmt);
  // The indicator, not the value, tells NULL apart from a stored 0.
  if (length == SQL_NULL_DATA) return std::nullopt;
  return static_cast<long long>(value);
}

long long OdbcStatement::RowCount() {
  SQLLEN count = 0;
  // The count is whatever the driver reports for the last executed statement.
  CheckOdbc(SQLRowCount(m_hstmt, &count), SQL_HANDLE_STMT, m_hstmt);
  return static_cast<long long>(count);
}

}  // namespace ostrane
