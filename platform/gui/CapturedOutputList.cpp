#include "platform/gui/CapturedOutputList.h"

#include "platform/gui/LocaleTime.h"
#include "platform/gui/Ui.h"
#include "platform/loop/Clock.h"

#include <QColor>
#include <QHeaderView>
#include <QPalette>

#include <cstring>
#include <string>

namespace ostrane::gui {
namespace {

using Column = CapturedOutputRows::Column;

QString Shown(std::string_view cell) { return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size())); }

}  // namespace

CapturedOutputList::CapturedOutputList(QWidget* parent)
    : QTableView(parent), rows_(new CapturedOutputRows(this)), loader_(*this) {
  setModel(rows_);
  // A table rather than a tree: a tree lays out every row again whenever
  // rows are added, which at a million rows keeps the GUI thread busy for a
  // noticeable time with each batch loaded and each line captured. Shown as
  // a report list: whole rows selected, no grid, no row numbers.
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  setShowGrid(false);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setColumnWidth(Column::kTime, 100);
  setColumnWidth(Column::kPid, 35);
  setColumnWidth(Column::kText, 500);
  const QColor lightGrey(192, 192, 192);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, lightGrey);
  colours.setColor(QPalette::AlternateBase, lightGrey);
  setPalette(colours);
}

CapturedOutputList::~CapturedOutputList() { loader_.Cancel(); }

// The time and pid are short texts that must be read whole: their columns
// widen to the widest shown (a row at a time, so a flood of output costs one
// text measure per row, not a look at every row).
void CapturedOutputList::FitColumns(const QString& time, const QString& pid) {
  const int margin = 2 * fontMetrics().averageCharWidth();
  for (const auto& [column, text] : {std::pair{Column::kTime, &time}, std::pair{Column::kPid, &pid}}) {
    const int needed = fontMetrics().horizontalAdvance(*text) + margin;
    if (columnWidth(column) < needed) setColumnWidth(column, needed);
  }
}

// A batch read from a file measures only its longest time and pid: measuring
// every row of a large file would keep the GUI thread busy for seconds.
void CapturedOutputList::FitColumns(const PackedRows& rows) {
  std::string_view time;
  std::string_view pid;
  for (std::size_t i = 0; i < rows.Size(); ++i) {
    if (rows.Text(i, Column::kTime).size() > time.size()) time = rows.Text(i, Column::kTime);
    if (rows.Text(i, Column::kPid).size() > pid.size()) pid = rows.Text(i, Column::kPid);
  }
  FitColumns(Shown(time), Shown(pid));
}

void CapturedOutputList::AddOutputRow(quint32 pid, const QByteArray& text) {
  const QString time = FormatLocaleDateTime(Clock::Get().Time());
  const QString pidText = QString::asprintf("%3u", pid);
  FitColumns(time, pidText);
  rows_->Prepend(time.toStdString(), pidText.toStdString(), std::string_view(text.constData(), text.size()));
}

void CapturedOutputList::SetRows(const std::vector<OutputRow>& rows) {
  loader_.Cancel();
  rows_->Clear();
  PackedRows packed(CapturedOutputRows::kColumns);
  for (const OutputRow& row : rows) {
    FitColumns(Shown(row.time), Shown(row.pid));
    packed.Append({row.time, row.pid, row.text});
  }
  rows_->Append(std::move(packed));
}

bool CapturedOutputList::AskAndErase() {
  const int answer = AfxMessageBox(
      "Warning. You are about to delete all items in the log. You can not recover these. Proceed?",
      MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return false;
  loader_.Cancel();
  rows_->Clear();
  return true;
}

bool CapturedOutputList::SaveTo(const QString& path) {
  using Outcome = TolmLogFile::SaveResult::Outcome;
  const auto saved = TolmLogFile::Save(path.toStdString(), static_cast<std::size_t>(RowCount()),
                                       [this](std::size_t row) { return rows_->Fields(static_cast<int>(row)); });
  if (saved.outcome == Outcome::OpenFailed) {
    AfxMessageBox("Could open file for writing.", MB_OK | MB_ICONSTOP);
  } else if (saved.outcome == Outcome::WriteFailed) {
    AfxMessageBox(QString("Could not write the log file: %1.").arg(QString::fromLocal8Bit(std::strerror(saved.error))),
                  MB_OK | MB_ICONSTOP);
  }
  return saved.outcome == Outcome::Saved;
}

void CapturedOutputList::StartLoad(const QString& path) {
  LogFileLoader::Handlers handlers;
  handlers.opened = [this] {
    rows_->Clear();
    emit loadStarted();
  };
  handlers.rows = [this](PackedRows&& rows) {
    FitColumns(rows);
    rows_->Append(std::move(rows));
  };
  handlers.finished = [this](LoadOutcome outcome) { LoadFinished(outcome); };
  ++loadsStarted_;
  loader_.Start(path.toStdString(), std::move(handlers));
}

void CapturedOutputList::LoadFinished(LoadOutcome outcome) {
  const unsigned load = loadsStarted_;
  switch (outcome) {
    case LoadOutcome::OpenFailed:
      AfxMessageBox("Could not open the log file.", MB_OK | MB_ICONSTOP);
      break;
    case LoadOutcome::Malformed:
      AfxMessageBox("Error parsing Log file.", MB_OK | MB_ICONSTOP);
      break;
    case LoadOutcome::ReadFailed:
      AfxMessageBox("Could not read the whole log file.", MB_OK | MB_ICONSTOP);
      break;
    case LoadOutcome::Loaded:
      break;
  }
  // A load started while the box was open is not the one that ended.
  if (load == loadsStarted_) emit loadFinished(outcome);
}

}  // namespace ostrane::gui
