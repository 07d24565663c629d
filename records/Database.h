#pragma once

#include <string>
#include <string_view>

#include "records/PreparedStatements.h"

namespace ostrane {

// One connection to the mail database through the ODBC driver manager.
//
// Not thread-safe: one connection is never used by two threads at once. A program
// that shares a connection between threads guards every use (and every record set
// opened on it) with its own lock; a thread that needs the database on its own
// opens a connection of its own. Connections are cheap (well under a millisecond).
//
// Every failure throws CDBException with the driver's text.
class CDatabase {
 public:
  // Options of OpenEx. Connects never prompt here; noOdbcDialog is accepted so
  // that callers can state it.
  enum OpenOptions : unsigned { noOdbcDialog = 0x0008 };

  CDatabase() = default;
  ~CDatabase();
  CDatabase(const CDatabase&) = delete;
  CDatabase& operator=(const CDatabase&) = delete;

  // Connects with a connect string such as "DSN=Ostrane;UID=admin;PWD=;" or
  // "ODBC;DSN=Ostrane" (a leading "ODBC;" is dropped; the driver manager refuses it).
  // options: 0 or noOdbcDialog. Returns true; a failure throws.
  bool OpenEx(std::string_view connect, unsigned options = 0);
  bool Open(std::string_view connect);

  // Runs one statement that returns no rows ("delete from `Event Log`", ALTER TABLE ...).
  void ExecuteSQL(std::string_view statement);

  bool IsOpen() const { return m_hdbc != nullptr; }
  void Close();

  // The key SQLite assigned to the last row this connection inserted (its rowid,
  // which is the ID of every table with a counter key). Rows other connections
  // insert meanwhile never change it.
  long long GetLastInsertId();

  // The ODBC connection handle, for the record layer.
  void* Handle() const { return m_hdbc; }
  // The statements kept prepared on this connection, for the record layer.
  PreparedStatements& Statements() { return m_statements; }

 private:
  void* m_hdbc = nullptr;
  PreparedStatements m_statements;
};

}  // namespace ostrane
