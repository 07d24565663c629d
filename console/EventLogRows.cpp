#include "console/EventLogRows.h"

#include "platform/gui/LocaleTime.h"

#include <algorithm>

namespace ostrane::console {
namespace {

// Texts are at most 255 characters (the record layer's limit), far below what
// a length field holds; anything longer is cut to what it holds.
std::uint16_t Length(const std::string& text) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), UINT16_MAX));
}

// Which of a row's four texts a column shows.
int TextIndex(int column) {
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
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.reserve(rows_.size() + rows.size());
  for (const EventLogRow& row : rows) {
    Stored stored{texts_.size(), {Length(row.domain), Length(row.ip), Length(row.action), Length(row.info)},
                  static_cast<std::int64_t>(row.date)};
    for (const std::string* text : {&row.domain, &row.ip, &row.action, &row.info}) {
      texts_.insert(texts_.end(), text->data(), text->data() + Length(*text));
    }
    rows_.push_back(stored);
  }
  endInsertRows();
}

void EventLogRows::Clear() {
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  texts_.clear();
  texts_.shrink_to_fit();
  endResetModel();
}

QString EventLogRows::Text(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  const Stored& stored = rows_[static_cast<std::size_t>(row)];
  if (column == kDate) return stored.date != 0 ? gui::FormatLocaleDateTime(stored.date) : QString();
  const int text = TextIndex(column);
  if (text < 0) return {};
  std::size_t start = stored.start;
  for (int i = 0; i < text; ++i) start += stored.length[i];
  return QString::fromUtf8(texts_.data() + start, stored.length[text]);
}

int EventLogRows::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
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
