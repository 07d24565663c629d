#pragma once

// The rows the Event Log page lists, as a table model: Domain, IP Address,
// Action, Date/Time (the locale's date and time) and Info. A search may match
// hundreds of thousands of rows, so the rows are held compactly: their texts
// packed side by side in blocks and their dates as numbers, formatted only
// when a row is painted.

#include "platform/gui/PackedRows.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

namespace ostrane::console {

// One row as read from [Event Log].
struct EventLogRow {
  std::string domain;
  std::string ip;
  std::string action;
  std::time_t date = 0;  // 0: no date
  std::string info;
};

class EventLogRows : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kDomain, kIp, kAction, kDate, kInfo, kColumns };

  explicit EventLogRows(QObject* parent = nullptr);

  // Adds rows after those held, in their order.
  void Append(const std::vector<EventLogRow>& rows);
  void Clear();
  // The text a cell shows.
  QString Text(int row, int column) const;
  // The row whose IP address has the most characters, or -1 when none is held:
  // the column is sized for it, wherever it is in a long list.
  int LongestIpRow() const { return longestIpRow_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  gui::PackedRows texts_{4};  // domain, ip, action, info
  std::deque<std::int64_t> dates_;
  int longestIpRow_ = -1;
};

}  // namespace ostrane::console
