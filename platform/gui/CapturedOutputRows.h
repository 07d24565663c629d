#pragma once

// The rows of the captured-output list, as a table model: "Date/Time", "PID"
// and "Output String", each cell the bytes it was captured or read as, packed
// (see PackedRows) so that a list of a million rows or hours of capture takes
// little more than its texts. Cells are decoded as UTF-8 only for showing.

#include "platform/gui/PackedRows.h"
#include "platform/gui/TolmLogFile.h"

#include <QAbstractTableModel>

#include <string_view>
#include <vector>

namespace ostrane::gui {

class CapturedOutputRows : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kTime, kPid, kText, kColumns };

  explicit CapturedOutputRows(QObject* parent = nullptr);

  // Adds a row on top.
  void Prepend(std::string_view time, std::string_view pid, std::string_view text);
  // Adds `rows` (packed time, pid, text) after the last row, in their order.
  void Append(PackedRows&& rows);
  void Clear();

  int Count() const { return static_cast<int>(rows_.Size()); }
  std::string_view Cell(int row, int column) const { return rows_.Text(static_cast<std::size_t>(row), column); }
  OutputFields Fields(int row) const { return {Cell(row, kTime), Cell(row, kPid), Cell(row, kText)}; }
  std::vector<OutputRow> Rows() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  PackedRows rows_{kColumns};
};

}  // namespace ostrane::gui
