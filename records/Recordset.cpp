/*
 * Implements the record set: the derived class's Bind calls fill m_fields in column order, Query
 * runs a SELECT and copies every fetched row into m_rows as vectors of SqlValue, and LoadMembers
 * writes one row's values out through the members' pointers. AddNew and Edit take a snapshot;
 * Update compares the members with it and sends an INSERT or an UPDATE by rowid naming only the
 * columns that differ. Row values, m_snapshot and MemberValues all share one index, the position
 * in m_fields. The connection is either the shared one or one opened on first use and released by
 * Close or a failed Open.
 */
#include "records/Recordset.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "records/DBException.h"
#include "records/DateText.h"

namespace ostrane {
namespace {

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t CharacterCount(const std::string& text) {
  // A byte of the form 10xxxxxx continues a multi-byte sequence, so counting the others counts
  // code points: "é", two bytes, counts as one.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Every column name the statements below write goes through here.
std::string Bracketed(const std::string& column) { return "[" + column + "]"; }

}  // namespace

// One found flag per selected name, all false until the derived constructor's Bind calls run
// IsSelected.
CRecordset::CRecordset(CDatabase* database, ColumnSelection columns)
    : m_sharedDatabase(database),
      m_selection(std::move(columns)),
      m_selectionFound(m_selection.size(), false) {}

CRecordset::~CRecordset() = default;

// ---- column declarations ----

bool CRecordset::IsSelected(const char* column) {
  // An empty selection binds every column and leaves CheckSelection nothing to check.
  if (m_selection.empty()) return true;
  for (std::size_t i = 0; i < m_selection.size(); ++i) {
    // Only the first matching entry is marked, so a name listed twice leaves its second flag false
    // and CheckSelection throws for it.
    if (m_selection[i] == column) {
      m_selectionFound[i] = true;
      return true;
    }
  }
  return false;
}

void CRecordset::Bind(const char* column, FieldKind kind, void* member, bool isKey, bool presetNow) {
  // Unselected columns get no Field, so they are never read, compared or written.
  if (!IsSelected(column)) return;
  m_fields.push_back(Field{column, kind, member, isKey, presetNow});
}

void CRecordset::BindKey(const char* column, long& member) { Bind(column, FieldKind::Long, &member, true); }
void CRecordset::BindText(const char* column, std::string& member) { Bind(column, FieldKind::Text, &member); }
void CRecordset::BindLong(const char* column, long& member) { Bind(column, FieldKind::Long, &member); }
void CRecordset::BindInt(const char* column, int& member) { Bind(column, FieldKind::Int, &member); }
void CRecordset::BindByte(const char* column, unsigned char& member) { Bind(column, FieldKind::Byte, &member); }
void CRecordset::BindBool(const char* column, bool& member) { Bind(column, FieldKind::Bool, &member); }
void CRecordset::BindDate(const char* column, std::time_t& member) { Bind(column, FieldKind::Date, &member); }

void CRecordset::BindDateNow(const char* column, std::time_t& member) {
  // Set here so a new object already holds the current time before any AddNew; ResetMembers sets
  // it again on each AddNew.
  member = std::time(nullptr);
  Bind(column, FieldKind::Date, &member, false, true);
}

// Called from Open and AddNew rather than the constructor, because the flags are set by the
// derived constructor's Bind calls, which run after the base constructor.
void CRecordset::CheckSelection() const {
  for (std::size_t i = 0; i < m_selection.size(); ++i) {
    if (!m_selectionFound[i]) {
      throw CDBException("Column [" + m_selection[i] + "] is not a column of " + GetDefaultSQL() + ".");
    }
  }
}

// ---- members and stored values ----
//
// Values are kept as the members hold them: text as std::string, every other kind
// (dates as seconds since 1970) as long long.

std::vector<SqlValue> CRecordset::MemberValues() const {
  // One value per field in m_fields order, the order Row::values and m_snapshot use, so
  // ChangedFields can compare them position by position.
  std::vector<SqlValue> values;
  values.reserve(m_fields.size());
  for (const Field& field : m_fields) {
    switch (field.kind) {
      case FieldKind::Text: values.emplace_back(*static_cast<std::string*>(field.member)); break;
      case FieldKind::Long: values.emplace_back(static_cast<long long>(*static_cast<long*>(field.member))); break;
      case FieldKind::Int: values.emplace_back(static_cast<long long>(*static_cast<int*>(field.member))); break;
      case FieldKind::Byte: values.emplace_back(static_cast<long long>(*static_cast<unsigned char*>(field.member))); break;
      case FieldKind::Bool: values.emplace_back(*static_cast<bool*>(field.member) ? 1LL : 0LL); break;
      case FieldKind::Date: values.emplace_back(static_cast<long long>(*static_cast<std::time_t*>(field.member))); break;
    }
  }
  return values;
}

// `values` must have one entry per field with the matching alternative; std::get throws
// std::bad_variant_access on a mismatch.
void CRecordset::LoadMembers(const std::vector<SqlValue>& values) {
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    const Field& field = m_fields[i];
    if (field.kind == FieldKind::Text) {
      *static_cast<std::string*>(field.member) = std::get<std::string>(values[i]);
      continue;
    }
    long long number = std::get<long long>(values[i]);
    switch (field.kind) {
      // Numbers are narrowed to the member's type: a Byte column holding 300 loads as 44.
      case FieldKind::Long: *static_cast<long*>(field.member) = static_cast<long>(number); break;
      case FieldKind::Int: *static_cast<int*>(field.member) = static_cast<int>(number); break;
      case FieldKind::Byte: *static_cast<unsigned char*>(field.member) = static_cast<unsigned char>(number); break;
      case FieldKind::Bool: *static_cast<bool*>(field.member) = number != 0; break;
      case FieldKind::Date: *static_cast<std::time_t*>(field.member) = static_cast<std::time_t>(number); break;
      // Text was handled above; this case only completes the switch.
      case FieldKind::Text: break;
    }
  }
}

// One clock reading serves every preset date, so all of them get the same time.
void CRecordset::ResetMembers() {
  std::time_t now = std::time(nullptr);
  std::vector<SqlValue> defaults;
  defaults.reserve(m_fields.size());
  for (const Field& field : m_fields) {
    if (field.kind == FieldKind::Text) {
      defaults.emplace_back(std::string());
    } else {
      // Numbers and dates default to 0; only fields bound with BindDateNow get the current time.
      defaults.emplace_back(field.presetNow ? static_cast<long long>(now) : 0LL);
    }
  }
  LoadMembers(defaults);
}

// ---- connection and query ----

CDatabase& CRecordset::Connection() {
  // A shared connection is used as it is; opening and closing it is its owner's job.
  if (m_sharedDatabase != nullptr) return *m_sharedDatabase;
  // The own connection is stored only after Open succeeds, so a throwing Open leaves none and the
  // next call tries again.
  if (!m_ownDatabase) {
    auto database = std::make_unique<CDatabase>();
    database->Open(GetDefaultConnect());
    m_ownDatabase = std::move(database);
  }
  return *m_ownDatabase;
}

// E.g. CPortSettings with no filter or sort gives SELECT rowid,[ID],[Name],[Num] FROM [Ports].
std::string CRecordset::SelectStatement() const {
  std::string sql = "SELECT ";
  // Writable sets select rowid first so UpdateRow and Delete can address each row; read-only sets
  // select only the bound columns.
  if (!m_readOnly) sql += "rowid";
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    // A comma goes before every column except the first one of a read-only select, where no rowid
    // precedes it.
    if (i > 0 || !m_readOnly) sql += ",";
    sql += Bracketed(m_fields[i].column);
  }
  sql += " FROM " + GetDefaultSQL();
  // Filter and sort text are inserted as given; values belong in m_filterParameters behind '?'
  // markers.
  if (!m_strFilter.empty()) sql += " WHERE (" + m_strFilter + ")";
  if (!m_strSort.empty()) sql += " ORDER BY " + m_strSort;
  return sql;
}

void CRecordset::Query() {
  // With no field, a read-only select would name no column at all.
  if (m_fields.empty()) throw CDBException("The record set binds no column.");
  OdbcStatement statement(Connection(), SelectStatement());
  statement.Run(m_filterParameters);

  // Rows are gathered locally and moved in only after the last fetch, so a throw while fetching
  // leaves the previous rows and position as they were.
  std::vector<Row> rows;
  // E.g. writable: rowid is column 1 and field 0 is column 2; read-only: field 0 is column 1.
  const int first = m_readOnly ? 1 : 2;  // column 1 of a table's result is its rowid
  while (statement.Fetch()) {
    Row row;
    if (!m_readOnly) row.rowid = statement.GetInteger(1).value_or(0);
    row.values.reserve(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
      int column = first + static_cast<int>(i);
      switch (m_fields[i].kind) {
        case FieldKind::Text:
          // NULL reads as empty text, and as 0 for every numeric kind.
          row.values.emplace_back(statement.GetText(column).value_or(std::string()));
          break;
        case FieldKind::Date: {
          std::optional<std::string> text = statement.GetText(column);
          // Dates come back as text; NULL and text ParseDbDate cannot read both become 0, the
          // value ParameterValue writes back as NULL.
          std::optional<std::time_t> time = text ? ParseDbDate(*text) : std::nullopt;
          row.values.emplace_back(static_cast<long long>(time.value_or(0)));
          break;
        }
        case FieldKind::Bool:
          row.values.emplace_back(statement.GetInteger(column).value_or(0) != 0 ? 1LL : 0LL);
          break;
        default:
          row.values.emplace_back(statement.GetInteger(column).value_or(0));
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  m_rows = std::move(rows);
  // Any AddNew or Edit in progress is dropped; with no rows the set is at EOF and the members keep
  // their old values.
  m_current = 0;
  m_mode = EditMode::None;
  if (!m_rows.empty()) LoadMembers(m_rows.front().values);
}

void CRecordset::Open() {
  // Closing first also releases an own connection, so reopening opens a fresh one.
  if (m_open) Close();
  CheckSelection();
  try {
    Query();
  } catch (...) {
    m_ownDatabase.reset();
    throw;
  }
  m_open = true;
}

void CRecordset::Requery() {
  if (!m_open) throw CDBException("The record set is not open.");
  Query();
}

void CRecordset::Close() {
  // Close always succeeds; a shared connection stays open for its owner.
  m_rows.clear();
  m_current = 0;
  m_mode = EditMode::None;
  m_open = false;
  m_ownDatabase.reset();
}

// ---- moving ----

bool CRecordset::HasCurrentRow() const { return m_open && !IsEOF() && !m_rows[m_current].deleted; }

void CRecordset::MoveNext() {
  // Deleted rows stay in m_rows, flagged, and are skipped: with rows 0, 1 (deleted) and 2,
  // MoveNext from 0 lands on 2.
  if (!m_open || IsEOF()) throw CDBException("Attempt to move past the end of the record set.");
  m_mode = EditMode::None;
  do {
    ++m_current;
  } while (m_current < m_rows.size() && m_rows[m_current].deleted);
  // At EOF the members keep the last loaded values.
  if (!IsEOF()) LoadMembers(m_rows[m_current].values);
}

void CRecordset::MoveLast() {
  if (!m_open) throw CDBException("The record set is not open.");
  m_mode = EditMode::None;
  // Starts at EOF, so it stays there when there are no rows or every row is deleted.
  m_current = m_rows.size();
  for (std::size_t i = m_rows.size(); i > 0; --i) {
    if (!m_rows[i - 1].deleted) {
      m_current = i - 1;
      LoadMembers(m_rows[m_current].values);
      break;
    }
  }
}

// ---- changing ----

void CRecordset::RequireWritable() const {
  if (m_readOnly) throw CDBException(GetDefaultSQL() + " is read-only.");
}

void CRecordset::RequireCurrentRow() const {
  if (!HasCurrentRow()) throw CDBException("No current record.");
}

void CRecordset::AddNew() {
  RequireWritable();
  CheckSelection();
  // Not open: the set becomes open with no rows, so IsEOF is true and Requery can read rows later.
  if (!m_open) {
    // Appending needs the connection only, not the rows.
    Connection();
    // Rows read by an earlier Open are gone after Close, so the list starts empty.
    m_rows.clear();
    m_current = 0;
    m_open = true;
  }
  ResetMembers();
  // Taken after the reset, so Update writes only members set away from their defaults; a member
  // left at 0 or empty text is not written.
  m_snapshot = MemberValues();
  m_mode = EditMode::AddNew;
}

void CRecordset::Edit() {
  RequireWritable();
  RequireCurrentRow();
  // Edit snapshots the stored row, not the members, so members changed before Edit also count as
  // changed.
  m_snapshot = m_rows[m_current].values;
  m_mode = EditMode::Edit;
}

std::vector<std::size_t> CRecordset::ChangedFields() const {
  std::vector<SqlValue> values = MemberValues();
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // SqlValue comparison checks both the alternative and the value.
    if (values[i] != m_snapshot[i]) changed.push_back(i);
  }
  return changed;
}

void CRecordset::CheckTextLengths(const std::vector<std::size_t>& fields) const {
  for (std::size_t i : fields) {
    const Field& field = m_fields[i];
    if (field.kind != FieldKind::Text) continue;
    // Counted in characters, not bytes: 255 two-byte characters (510 bytes) pass.
    if (CharacterCount(*static_cast<std::string*>(field.member)) > kMaxTextLength) {
      throw CDBException("Text for column [" + field.column + "] is longer than 255 characters.");
    }
  }
}

SqlValue CRecordset::ParameterValue(std::size_t field, const std::vector<SqlValue>& values) const {
  const SqlValue& value = values[field];
  // Only dates need converting; other values go out as stored.
  if (m_fields[field].kind != FieldKind::Date) return value;
  auto time = static_cast<std::time_t>(std::get<long long>(value));
  // Other times go out as text made by FormatDbDate.
  if (time == 0) return std::monostate{};  // no date: stored as NULL, read back as 0
  return FormatDbDate(time);
}

void CRecordset::InsertRow(const std::vector<std::size_t>& fields) {
  std::string columns;
  std::string markers;
  // E.g. fields {1, 2} of CPortSettings give INSERT INTO [Ports] ([Name],[Num]) VALUES (?,?);
  // columns left out get the table's defaults.
  std::vector<SqlValue> values = MemberValues();
  std::vector<SqlValue> parameters;
  for (std::size_t i : fields) {
    if (!parameters.empty()) {
      columns += ",";
      markers += ",";
    }
    columns += Bracketed(m_fields[i].column);
    markers += "?";
    parameters.push_back(ParameterValue(i, values));
  }
  CDatabase& database = Connection();
  OdbcStatement(database, "INSERT INTO " + GetDefaultSQL() + " (" + columns + ") VALUES (" + markers + ")")
      .Run(parameters);
  // Asked on the same connection right after the insert, so it is this row's key
  // even while other programs insert at the same time.
  m_lastInsertId = database.GetLastInsertId();
  for (const Field& field : m_fields) {
    // Every key field gets the new id, overwriting whatever the caller put there.
    if (field.isKey) *static_cast<long*>(field.member) = static_cast<long>(m_lastInsertId);
  }
  // The cached values are taken again after the key is set, so a later Edit snapshot includes it.
  m_rows.push_back(Row{m_lastInsertId, MemberValues(), false});  // with the key member set
  // The added row is last in m_rows, whatever m_strSort says.
  m_current = m_rows.size() - 1;
}

void CRecordset::UpdateRow(const std::vector<std::size_t>& fields) {
  std::string assignments;
  std::vector<SqlValue> values = MemberValues();
  std::vector<SqlValue> parameters;
  for (std::size_t i : fields) {
    if (!parameters.empty()) assignments += ",";
    assignments += Bracketed(m_fields[i].column) + "=?";
    parameters.push_back(ParameterValue(i, values));
  }
  // The rowid goes last, matching the WHERE marker that follows the SET markers.
  parameters.emplace_back(m_rows[m_current].rowid);
  OdbcStatement statement(Connection(), "UPDATE " + GetDefaultSQL() + " SET " + assignments + " WHERE rowid=?");
  statement.Run(parameters);
  // Thrown before the cached row changes, with the mode still Edit.
  if (statement.RowCount() == 0) throw CDBException("The record to update no longer exists.");
  // All member values are cached, unchanged ones too, so the next Edit snapshot matches the
  // members.
  m_rows[m_current].values = std::move(values);
}

// An add with nothing set hands back the row the set stands on, or the defaults when there is
// none.
void CRecordset::RestoreAfterCancelledAdd() {
  if (HasCurrentRow()) {
    LoadMembers(m_rows[m_current].values);
  } else {
    ResetMembers();
  }
}

bool CRecordset::Update() {
  if (m_mode == EditMode::None) throw CDBException("Update without AddNew or Edit.");
  std::vector<std::size_t> changed = ChangedFields();
  // Nothing differs: no statement runs and an Edit simply ends.
  if (changed.empty()) {
    if (m_mode == EditMode::AddNew) RestoreAfterCancelledAdd();
    m_mode = EditMode::None;
    return false;
  }
  // Checked before anything is written; the throw leaves the mode set, so the text can be
  // shortened and Update called again.
  CheckTextLengths(changed);
  if (m_mode == EditMode::AddNew) {
    // Preset dates belong to every new row, changed or not.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
      // Preset dates are written even when unchanged; sorting keeps the columns in binding order.
      if (m_fields[i].presetNow && std::find(changed.begin(), changed.end(), i) == changed.end()) {
        changed.push_back(i);
      }
    }
    std::sort(changed.begin(), changed.end());
    InsertRow(changed);
  } else {
    UpdateRow(changed);
  }
  // Reached only after a successful write; an insert or update that throws leaves the mode set.
  m_mode = EditMode::None;
  return true;
}

void CRecordset::Delete() {
  RequireWritable();
  RequireCurrentRow();
  OdbcStatement statement(Connection(), "DELETE FROM " + GetDefaultSQL() + " WHERE rowid=?");
  // The rowid is bound as a parameter, as in UpdateRow.
  statement.Run({SqlValue(m_rows[m_current].rowid)});
  if (statement.RowCount() == 0) throw CDBException("The record to delete no longer exists.");
  // The row stays in m_rows, flagged, so other rows keep their indexes; HasCurrentRow is now false
  // and the members still hold the deleted values.
  m_rows[m_current].deleted = true;
  m_mode = EditMode::None;
}

}  // namespace ostrane
