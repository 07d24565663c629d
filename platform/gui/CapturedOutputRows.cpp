/*
 * Keeps the captured-output rows in a PackedRows store and serves them to Qt views as a flat
 * three-column table model. Prepend and Append change the store between the matching begin and end
 * insert calls, so attached views update row by row; Clear resets the whole model. Rows copies
 * every row out as owned strings, and cells are decoded as UTF-8 only when data() is asked for
 * them.
 */
#include "platform/gui/CapturedOutputRows.h"

#include <string>

namespace ostrane::gui {

CapturedOutputRows::CapturedOutputRows(QObject* parent) : QAbstractTableModel(parent) {}

void CapturedOutputRows::Prepend(std::string_view time, std::string_view pid, std::string_view text) {
  beginInsertRows({}, 0, 0);
  rows_.Prepend({time, pid, text});
  endInsertRows();
}

void CapturedOutputRows::Append(PackedRows&& rows) {
  // An empty batch returns early, because announcing it would give beginInsertRows a last row of
  // first - 1, which is an invalid range.
  if (rows.Empty()) return;
  const int first = Count();
  // For example, with 10 rows already shown and a batch of 3, rows 10 to 12 are announced before
  // the splice.
  beginInsertRows({}, first, first + static_cast<int>(rows.Size()) - 1);
  rows_.Splice(std::move(rows));
  endInsertRows();
}

void CapturedOutputRows::Clear() {
  beginResetModel();
  rows_.Clear();
  endResetModel();
}

std::vector<OutputRow> CapturedOutputRows::Rows() const {
  std::vector<OutputRow> rows;
  rows.reserve(rows_.Size());
  for (int i = 0; i < Count(); ++i) {
    const OutputFields row = Fields(i);
    rows.push_back({std::string(row.time), std::string(row.pid), std::string(row.text)});
  }
  return rows;
}

// A valid parent would mean children of a cell; the table is flat, so there are none.
int CapturedOutputRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int CapturedOutputRows::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant CapturedOutputRows::data(const QModelIndex& index, int role) const {
  // Only display text is given; other roles and rows past the end give an empty QVariant.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Count()) return {};
  const std::string_view cell = Cell(index.row(), index.column());
  return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

QVariant CapturedOutputRows::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kCaptions[kColumns] = {"Date/Time", "PID", "Output String"};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) return {};
  return QString(kCaptions[section]);
}

}  // namespace ostrane::gui
