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

char* EventLogRows::Reserve(std::size_t size, Stored& stored) {
  if (used_ + size > kBlockSize) {
    texts_.push_back(std::make_unique<char[]>(std::max(size, kBlockSize)));
    used_ = 0;
  }
  stored.block = static_cast<std::uint32_t>(texts_.size() - 1);
  stored.start = static_cast<std::uint32_t>(used_);
  used_ += size;
  return texts_.back().get() + stored.start;
}

void EventLogRows::Append(const std::vector<EventLogRow>& rows) {
  if (rows.empty()) return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  for (const EventLogRow& row : rows) {
    const std::string* texts[4] = {&row.domain, &row.ip, &row.action, &row.info};
    Stored stored{0, 0, {}, static_cast<std::int64_t>(row.date)};
    std::size_t size = 0;
    for (int i = 0; i < 4; ++i) {
      stored.length[i] = Length(*texts[i]);
      size += stored.length[i];
    }
    char* at = Reserve(size, stored);
    for (int i = 0; i < 4; ++i) at = std::copy_n(texts[i]->data(), stored.length[i], at);
    if (longestIpRow_ < 0 || stored.length[1] > rows_[static_cast<std::size_t>(longestIpRow_)].length[1]) {
      longestIpRow_ = static_cast<int>(rows_.size());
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
  used_ = kBlockSize;
  longestIpRow_ = -1;
  endResetModel();
}

QString EventLogRows::Text(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  const Stored& stored = rows_[static_cast<std::size_t>(row)];
  if (column == kDate) return stored.date != 0 ? gui::FormatLocaleDateTime(stored.date) : QString();
  const int text = TextIndex(column);
  if (text < 0) return {};
  const char* at = texts_[stored.block].get() + stored.start;
  for (int i = 0; i < text; ++i) at += stored.length[i];
  return QString::fromUtf8(at, stored.length[text]);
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
