#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "records/Database.h"
#include "records/OdbcStatement.h"

namespace ostrane {

// Names of the columns a record object binds; empty means every column of its class.
using ColumnSelection = std::vector<std::string>;

// A record set over one table or view of the mail database. Each record class
// derives from it, binds its columns by name to public members in its constructor,
// and names its table in GetDefaultSQL.
//
// Open reads the rows that match m_strFilter (sorted by m_strSort) into memory and
// puts the first row's values into the members. Edit, Update and Delete write the
// current row back through statements with bound parameters, addressed by the row's
// rowid (the ID of tables with a counter key), and write only the columns whose
// members changed. A record object that binds a subset of columns never reads or
// writes the others.
//
// A record set constructed with a connection uses it (the caller keeps it open
// longer than the record set); constructed with nullptr it opens its own with
// GetDefaultConnect() and closes it in Close. Like CDatabase it is not thread-safe.
// Every failure throws CDBException.
class CRecordset {
 public:
  virtual ~CRecordset();
  CRecordset(const CRecordset&) = delete;
  CRecordset& operator=(const CRecordset&) = delete;

  virtual std::string GetDefaultConnect() const { return "ODBC;DSN=Ostrane"; }
  virtual std::string GetDefaultSQL() const = 0;

  std::string m_strFilter;  // WHERE text; empty reads every row
  // The values of m_strFilter's '?' markers, in order: a filter whose text
  // stays the same from one lookup to the next is run from the statement the
  // connection keeps prepared.
  std::vector<SqlValue> m_filterParameters;
  std::string m_strSort;    // ORDER BY text; empty leaves the database's order (ascending key)

  void Open();
  bool IsOpen() const { return m_open; }
  bool IsEOF() const { return m_current >= m_rows.size(); }
  void MoveNext();
  void MoveLast();
  void Close();

  bool CanAppend() const { return !m_readOnly; }
  bool CanUpdate() const { return !m_readOnly; }

  // Starts a new row: every bound member is reset to its default (empty text, 0,
  // the class's presets such as the current time). The record set need not be open:
  // a writer that only appends skips Open and reads no rows.
  void AddNew();
  // Starts changing the current row.
  void Edit();
  // Writes the row begun with AddNew or Edit. Returns false, writing nothing, when
  // no member was changed. Text over 255 characters throws and writes nothing.
  // After an added row the record set stands on it, its key member (if the class
  // binds the counter key) holds the key the database gave it, and
  // GetLastInsertId() returns that key.
  bool Update();
  // Removes the current row; move to another row before reading members again.
  void Delete();
  // Runs the query again with the current filter and sort; stands on the first row.
  void Requery();

  // The key of the row this record object added last (0 before any).
  long long GetLastInsertId() const { return m_lastInsertId; }
  // The number of columns this record object binds.
  std::size_t GetFieldCount() const { return m_fields.size(); }
  // The SELECT statement Open and Requery run for the current filter and sort.
  std::string SelectStatement() const;

  // Longest text a column takes, in characters.
  static constexpr std::size_t kMaxTextLength = 255;

 protected:
  // database: a connection to share, or nullptr to open one of its own.
  // columns: the columns to bind, or empty for all of the class's columns.
  CRecordset(CDatabase* database, ColumnSelection columns);

  // Declarations of the derived class's columns, in binding order.
  void BindKey(const char* column, long& member);  // the counter key (column ID)
  void BindText(const char* column, std::string& member);
  void BindLong(const char* column, long& member);
  void BindInt(const char* column, int& member);
  void BindByte(const char* column, unsigned char& member);
  void BindBool(const char* column, bool& member);
  void BindDate(const char* column, std::time_t& member);
  // A date member that starts as the current time in a new record object and in
  // each AddNew; written with every added row.
  void BindDateNow(const char* column, std::time_t& member);
  // Views are read, never written: CanAppend/CanUpdate answer false and
  // AddNew, Edit and Delete throw.
  void SetReadOnly() { m_readOnly = true; }

 private:
  enum class FieldKind { Text, Long, Int, Byte, Bool, Date };
  enum class EditMode { None, AddNew, Edit };
  struct Field {
    std::string column;
    FieldKind kind;
    void* member;
    bool isKey = false;
    bool presetNow = false;
  };
  struct Row {
    long long rowid = 0;
    std::vector<SqlValue> values;
    bool deleted = false;
  };

  void Bind(const char* column, FieldKind kind, void* member, bool isKey = false,
            bool presetNow = false);
  bool IsSelected(const char* column);
  void CheckSelection() const;
  CDatabase& Connection();
  void Query();
  bool HasCurrentRow() const;
  void RequireWritable() const;
  void RequireCurrentRow() const;
  void LoadMembers(const std::vector<SqlValue>& values);
  std::vector<SqlValue> MemberValues() const;
  void ResetMembers();
  std::vector<std::size_t> ChangedFields() const;
  void CheckTextLengths(const std::vector<std::size_t>& fields) const;
  SqlValue ParameterValue(std::size_t field, const std::vector<SqlValue>& values) const;
  void InsertRow(const std::vector<std::size_t>& fields);
  void UpdateRow(const std::vector<std::size_t>& fields);
  void RestoreAfterCancelledAdd();

  CDatabase* m_sharedDatabase = nullptr;
  std::unique_ptr<CDatabase> m_ownDatabase;
  ColumnSelection m_selection;
  std::vector<bool> m_selectionFound;
  std::vector<Field> m_fields;
  bool m_readOnly = false;

  bool m_open = false;
  std::vector<Row> m_rows;
  std::size_t m_current = 0;
  EditMode m_mode = EditMode::None;
  std::vector<SqlValue> m_snapshot;
  long long m_lastInsertId = 0;
};

}  // namespace ostrane
