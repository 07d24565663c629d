#pragma once

namespace ostrane {

// Throws CDBException carrying the first diagnostic record of the handle (the
// driver's text, SQLSTATE and native error) unless rc reports success.
// handleType is an ODBC handle type (SQL_HANDLE_ENV, _DBC or _STMT).
void CheckOdbc(short rc, short handleType, void* handle);

}  // namespace ostrane
