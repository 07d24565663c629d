/*
 * Rereads a single-row recordset and, when its table is empty, inserts a row of column defaults
 * through the caller's connection or a connection of its own, then rereads it.
 */
#include "console/SingleRow.h"

#include "console/ConsoleDatabase.h"
#include "records/Recordset.h"

namespace ostrane::console {
namespace {

void Reread(CRecordset& row) {
  if (row.IsOpen()) {
    row.Requery();
  } else {
    row.Open();
  }
}

}  // namespace

bool RequerySingleRow(CRecordset& row, CDatabase* db) {
  row.m_strFilter.clear();
  Reread(row);
  // A row is already there, so nothing is added.
  if (!row.IsEOF()) return false;
  const std::string insert = "INSERT INTO " + row.GetDefaultSQL() + " DEFAULT VALUES";
  if (db != nullptr) {
    db->ExecuteSQL(insert);
  } else {
    CDatabase own;
    own.OpenEx(kConsoleConnect);
    own.ExecuteSQL(insert);
  }
  Reread(row);
  return true;
}

}  // namespace ostrane::console
