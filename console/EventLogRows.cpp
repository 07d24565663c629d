/*
 * Holds the Event Log rows for a Qt table view. Append adds a whole batch inside one
 * beginInsertRows/endInsertRows pair, so the view sees a single insertion, and Clear resets the
 * model. data and headerData answer only the display role. Texts live in the packed rows and dates
 * in a parallel deque, both indexed by the same row number, and a date is formatted in the locale
 * only when a cell asks for it.
 */
#include "console/EventLogRows.h"

#include "platform/gui/LocaleTime.h"

namespace ostrane::console {
namespace {

// Which of a row's four texts a column shows.
int TextIndex(int column) {
  // The model's columns put Date between Action and Info, while the packed texts hold domain, ip,
  // action, info in that order; Date and any other column map to -1.
  switch (column) {
    case EventLogRows::kDomain: return 0;
    case EventLogRows::kIp: return 1;
    case EventLogRows::kAction: return 2;
    case EventLogRows::kInfo: return 3;
    default: return -1;
  }
}

}  // namespace

EventLogRows::EventLogRows(QObject* parent) : QAbstractTableModel(parent) {}

void EventLogRows::Append(const std::vector<EventLogRow>& rows) {
  if (rows.empty()) return;
  const int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  for (const EventLogRow& row : rows) {
    // A row replaces the longest IP only when it is strictly longer, so among equal lengths the
    // first one held wins; the new row's index is the packed size before its own Append.
    if (longestIpRow_ < 0 || row.ip.size() > texts_.Text(static_cast<std::size_t>(longestIpRow_), 1).size()) {
      longestIpRow_ = static_cast<int>(texts_.Size());
    }
    texts_.Append({row.domain, row.ip, row.action, row.info});
    dates_.push_back(static_cast<std::int64_t>(row.date));
  }
  endInsertRows();
}

void EventLogRows::Clear() {
  beginResetModel();
  texts_.Clear();
  dates_.clear();
  dates_.shrink_to_fit();
  longestIpRow_ = -1;
  endResetModel();
}

QString EventLogRows::Text(int row, int column) const {
  if (row < 0 || row >= rowCount()) return {};
  const auto index = static_cast<std::size_t>(row);
  // A stored date of 0 shows an empty cell rather than a formatted epoch.
  if (column == kDate) return dates_[index] != 0 ? gui::FormatLocaleDateTime(dates_[index]) : QString();
  const int text = TextIndex(column);
  if (text < 0) return {};
  const std::string_view bytes = texts_.Text(index, text);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

int EventLogRows::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(texts_.Size());
}

int EventLogRows::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant EventLogRows::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return Text(index.row(), index.column());
}

QVariant EventLogRows::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kCaptions[kColumns] = {"Domain", "IP Address", "Action", "Date/Time", "Info"};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) return {};
  return QString(kCaptions[section]);
}

}  // namespace ostrane::console
