/*
 * Turns a failing ODBC return code into a CDBException built from the handle's first diagnostic
 * record.
 */
#include "records/OdbcDiagnostics.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "records/DBException.h"

namespace ostrane {

void CheckOdbc(short rc, short handleType, void* handle) {
  if (SQL_SUCCEEDED(rc)) return;
  // An invalid handle has no diagnostics to read, so it gets a fixed message before SQLGetDiagRec
  // is tried.
  if (rc == SQL_INVALID_HANDLE) throw CDBException("Invalid ODBC handle.");

  // The buffers are zeroed and one byte longer than the ODBC limits, so state and message stay
  // terminated.
  SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
  SQLSMALLINT length = 0;
  SQLRETURN diag = SQLGetDiagRec(handleType, handle, 1, state, &native, message,
                                 static_cast<SQLSMALLINT>(sizeof message), &length);
  if (!SQL_SUCCEEDED(diag)) throw CDBException("ODBC call failed without a diagnostic record.");
  throw CDBException(reinterpret_cast<const char*>(message), reinterpret_cast<const char*>(state),
                     static_cast<long>(native));
}

}  // namespace ostrane
