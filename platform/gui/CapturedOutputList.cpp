#include "platform/gui/CapturedOutputList.h"

#include "platform/gui/LocaleTime.h"
#include "platform/gui/Ui.h"
#include "platform/loop/Clock.h"

#include <QColor>
#include <QHeaderView>
#include <QPalette>

#include <cstring>
#include <utility>

namespace ostrane::gui {
namespace {

enum Column { kTime = 0, kPid = 1, kText = 2 };

QTreeWidgetItem* MakeItem(const OutputRow& row) {
  auto* item = new QTreeWidgetItem;
  item->setText(kTime, row.time);
  item->setText(kPid, row.pid);
  item->setText(kText, row.text);
  return item;
}

}  // namespace

CapturedOutputList::CapturedOutputList(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setHeaderLabels({"Date/Time", "PID", "Output String"});
  setColumnWidth(kTime, 100);
  setColumnWidth(kPid, 35);
  setColumnWidth(kText, 500);
  const QColor lightGrey(192, 192, 192);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, lightGrey);
  colours.setColor(QPalette::AlternateBase, lightGrey);
  setPalette(colours);
}

// The time and pid are short texts that must be read whole: their columns
// widen to the widest shown (a row at a time, so a flood of output costs one
// text measure per row, not a look at every row).
void CapturedOutputList::FitColumns(const OutputRow& row) {
  const int margin = 2 * fontMetrics().averageCharWidth();
  for (const auto& [column, text] : {std::pair{kTime, &row.time}, std::pair{kPid, &row.pid}}) {
    const int needed = fontMetrics().horizontalAdvance(*text) + margin;
    if (columnWidth(column) < needed) setColumnWidth(column, needed);
  }
}

void CapturedOutputList::AddOutputRow(quint32 pid, const QString& text) {
  const OutputRow row{FormatLocaleDateTime(Clock::Get().Time()), QString::asprintf("%3u", pid), text};
  FitColumns(row);
  insertTopLevelItem(0, MakeItem(row));
}

std::vector<OutputRow> CapturedOutputList::Rows() const {
  std::vector<OutputRow> rows;
  rows.reserve(static_cast<std::size_t>(topLevelItemCount()));
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = topLevelItem(i);
    rows.push_back({item->text(kTime), item->text(kPid), item->text(kText)});
  }
  return rows;
}

void CapturedOutputList::SetRows(const std::vector<OutputRow>& rows) {
  clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const OutputRow& row : rows) {
    FitColumns(row);
    items.append(MakeItem(row));
  }
  addTopLevelItems(items);
}

bool CapturedOutputList::AskAndErase() {
  const int answer = AfxMessageBox(
      "Warning. You are about to delete all items in the log. You can not recover these. Proceed?",
      MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return false;
  clear();
  return true;
}

bool CapturedOutputList::SaveTo(const QString& path) {
  using Outcome = TolmLogFile::SaveResult::Outcome;
  const auto saved = TolmLogFile::Save(path.toStdString(), Rows());
  if (saved.outcome == Outcome::OpenFailed) {
    AfxMessageBox("Could open file for writing.", MB_OK | MB_ICONSTOP);
  } else if (saved.outcome == Outcome::WriteFailed) {
    AfxMessageBox(QString("Could not write the log file: %1.").arg(QString::fromLocal8Bit(std::strerror(saved.error))),
                  MB_OK | MB_ICONSTOP);
  }
  return saved.outcome == Outcome::Saved;
}

bool CapturedOutputList::LoadFrom(const QString& path) {
  return LoadWithOutcome(path) == TolmLogFile::LoadResult::Outcome::Loaded;
}

TolmLogFile::LoadResult::Outcome CapturedOutputList::LoadWithOutcome(const QString& path) {
  using Outcome = TolmLogFile::LoadResult::Outcome;
  const auto loaded = TolmLogFile::Load(path.toStdString());
  if (loaded.outcome != Outcome::OpenFailed) SetRows(loaded.rows);
  switch (loaded.outcome) {
    case Outcome::OpenFailed:
      AfxMessageBox("Could not open the log file.", MB_OK | MB_ICONSTOP);
      break;
    case Outcome::Malformed:
      AfxMessageBox("Error parsing Log file.", MB_OK | MB_ICONSTOP);
      break;
    case Outcome::ReadFailed:
      AfxMessageBox("Could not read the whole log file.", MB_OK | MB_ICONSTOP);
      break;
    case Outcome::Loaded:
      break;
  }
  return loaded.outcome;
}

}  // namespace ostrane::gui
