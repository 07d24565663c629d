/*
 * Shows [Event Log] rows through an EventLogRows model and runs searches and deletes on a
 * background task that owns its own connection. Today and Refresh read synchronously through the
 * sheet's shared CLogProps and are capped at kShownRows rows. Search streams matches back to the
 * page in kSearchBatch batches. Purge and Purge All run one DELETE and then show today's rows
 * again. The flags searching_ and deleting_ record what the task is doing. StopSearch cancels a
 * search before any other read or delete begins, and the buttons stay disabled while a delete
 * runs. The six logging switches are read from the sheet's system record when the page loads and
 * written back when it is destroyed.
 */
#include "console/EventLogPage.h"

#include "console/ConsoleDatabase.h"
#include "console/EventLogRows.h"
#include "console/MailSheet.h"
#include "console/SingleRow.h"
#include "platform/gui/Durations.h"
#include "platform/gui/LocaleTime.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "platform/loop/Clock.h"
#include "records/DateText.h"
#include "records/OsMailProps.h"
#include "records/SqlText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace ostrane::console {
namespace {

using gui::Guarded;

// Longest purge period taken, far beyond any log's age; keeps the arithmetic safe.
constexpr long long kMaxPurgeDays = 1000000;

// This is the column list handed to SaveLogSwitches' record, so that record binds only these six
// switch columns.
const char* const kLogSwitchColumns[] = {"LogConnect", "LogDisconnect", "LogErrors",
                                         "LogDataTransfer", "LogSMTP", "LogPOP3"};

// The Gregorian rule: for example 2024 and 2000 are leap years, while 1900 and 2023 are not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1..12 because it indexes kDays. DayOfText rejects other months before calling
// this. For example, DaysInMonth(2024, 2) gives 29.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads one number of `minDigits` to `maxDigits` digits at `at`, moving past it.
std::optional<int> ReadNumber(std::string_view& at, std::size_t minDigits, std::size_t maxDigits) {
  // The whole run of digits is counted, so a run longer than maxDigits fails instead of being cut
  // short. For example, "123/1/2024" fails on the month. Callers allow at most four digits, so the
  // int cannot overflow.
  std::size_t digits = 0;
  while (digits < at.size() && at[digits] >= '0' && at[digits] <= '9') ++digits;
  if (digits < minDigits || digits > maxDigits) return std::nullopt;
  int value = 0;
  std::from_chars(at.data(), at.data() + digits, value);
  at.remove_prefix(digits);
  return value;
}

// Zero-padded year-month-day; for example, (2026, 3, 5) gives "2026-03-05".
std::string DayText(int year, int month, int day) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Copies the five shown fields in the model's column order: domain, IP, action, date, info.
EventLogRow RowOf(const CLogProps& log) { return {log.m_Domain, log.m_IP, log.m_Action, log.m_Date, log.m_Info}; }

// Builds one row of the search grid: a label, an edit (handed back through `edit`) and the
// returned checkbox. The checkbox decides whether that edit's text is part of the search.
QCheckBox* AddSearchRow(QGridLayout& grid, int row, const QString& label, QLineEdit*& edit, const QString& box,
                        QWidget* parent) {
  edit = new QLineEdit(parent);
  auto* check = new QCheckBox(box, parent);
  grid.addWidget(new QLabel(label, parent), row, 0);
  grid.addWidget(edit, row, 1);
  grid.addWidget(check, row, 2);
  return check;
}

}  // namespace

// task_ gets the console's connect string; its jobs receive their own CDatabase rather than
// g_pDatabase.
EventLog::EventLog(CMailSheet& sheet) : CPropertyPage(sheet, "Event Log"), task_(*this, kConsoleConnect) {}

EventLog::~EventLog() {
  // A running search stops here; a running delete is waited for.
  task_.Cancel();
  // The switches are written through a record object of their own (on the
  // shared connection while it is open, else on a connection of its own), so
  // the save does not depend on the sheet's record objects still being there.
  if (IsCreated()) gui::GuardSlot([this] { SaveLogSwitches(); });
}

// Spaces are trimmed and then month/day/year is read. " 2/29/2024 " gives "2024-02-29 00:00:00"
// through "2024-02-29 23:59:59". "2/29/2023" fails the day check. "12/31/99" fails the four-digit
// year, and "1/1/0999" fails the year check below 1000. Trailing text after the year also fails.
std::optional<EventLog::DayBounds> EventLog::DayOfText(const std::string& monthDayYear) {
  std::string_view at(monthDayYear);
  while (!at.empty() && at.front() == ' ') at.remove_prefix(1);
  while (!at.empty() && at.back() == ' ') at.remove_suffix(1);
  const auto month = ReadNumber(at, 1, 2);
  if (!month || at.empty() || at.front() != '/') return std::nullopt;
  at.remove_prefix(1);
  const auto day = ReadNumber(at, 1, 2);
  if (!day || at.empty() || at.front() != '/') return std::nullopt;
  at.remove_prefix(1);
  const auto year = ReadNumber(at, 4, 4);
  if (!year || !at.empty()) return std::nullopt;
  if (*year < 1000 || *month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month)) {
    return std::nullopt;
  }
  const std::string text = DayText(*year, *month, *day);
  return DayBounds{text + " 00:00:00", text + " 23:59:59"};
}

// localtime_r yields the local calendar day; tm_year counts from 1900 and tm_mon from 0, hence the
// adjustments.
EventLog::DayBounds EventLog::DayOf(std::time_t time) {
  std::tm local{};
  ::localtime_r(&time, &local);
  const std::string text = DayText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return DayBounds{text + " 00:00:00", text + " 23:59:59"};
}

// A database error while loading is shown with the driver's text; the page
// keeps its widgets, so the console goes on.
void EventLog::OnInitDialog() {
  // The widgets are built outside the guard, so the page has all of them even when the database
  // reads below throw.
  BuildWidgets();
  gui::GuardSlot([this] {
    LoadLogSwitches();
    OnToday();
  });
}

void EventLog::BuildWidgets() {
  // The model and view are children of the page, so Qt deletes them along with it.
  rows_ = new EventLogRows(this);
  list_ = new QTreeView(this);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setModel(rows_);
  // These are the starting widths of the five columns. FitColumns repeats the first four as
  // minimums.
  const int widths[] = {100, 100, 50, 150, 150};
  for (int column = 0; column < EventLogRows::kColumns; ++column) list_->setColumnWidth(column, widths[column]);

  today_ = new QPushButton("Today", this);
  refresh_ = new QPushButton("Refresh", this);
  purgeAll_ = new QPushButton("Purge All", this);
  auto* today = today_;
  auto* refresh = refresh_;
  auto* purgeAll = purgeAll_;

  auto* search = new QGroupBox("Search", this);
  auto* grid = new QGridLayout(search);
  searchDomain_ = AddSearchRow(*grid, 0, "Domain:", domain_, "Search Domain", search);
  searchIp_ = AddSearchRow(*grid, 1, "IP Addr:", ip_, "Search IP Addr's", search);
  searchAction_ = AddSearchRow(*grid, 2, "Action:", action_, "Search Action", search);
  searchDate_ = AddSearchRow(*grid, 3, "Date:", date_, "Search Date", search);
  search_ = new QPushButton("Search", search);
  auto* searchButton = search_;
  auto* help = new QPushButton("Help", search);
  grid->addWidget(searchButton, 4, 1);
  grid->addWidget(help, 4, 2);

  auto* purgeRow = new QHBoxLayout;
  days_ = new QLineEdit(this);
  // The validator admits only digits or an empty field, but a long digit string can still be out
  // of range, so OnPurge checks the value again.
  days_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), days_));
  purge_ = new QPushButton("Purge", this);
  // Purge starts disabled because the days field starts empty; OnDaysChanged enables it once text
  // is typed.
  purge_->setEnabled(false);
  purgeRow->addWidget(new QLabel("Entries older than", this));
  purgeRow->addWidget(days_);
  purgeRow->addWidget(new QLabel("days.", this));
  purgeRow->addWidget(purge_);

  auto* logging = new QGroupBox("Logging", this);
  auto* switches = new QGridLayout(logging);
  logConnect_ = new QCheckBox("Connect", logging);
  logDisconnect_ = new QCheckBox("Disconnect", logging);
  logErrors_ = new QCheckBox("Errors", logging);
  logDataTransfer_ = new QCheckBox("Data Transfer", logging);
  logSmtp_ = new QCheckBox("E/SMTP", logging);
  logPop3_ = new QCheckBox("POP3", logging);
  switches->addWidget(logConnect_, 0, 0);
  switches->addWidget(logDisconnect_, 1, 0);
  switches->addWidget(logErrors_, 2, 0);
  switches->addWidget(logDataTransfer_, 0, 1);
  switches->addWidget(logSmtp_, 1, 1);
  switches->addWidget(logPop3_, 2, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(today);
  buttons->addWidget(refresh);
  buttons->addWidget(purgeAll);
  buttons->addStretch();
  auto* lower = new QHBoxLayout;
  lower->addWidget(search);
  auto* right = new QVBoxLayout;
  right->addLayout(purgeRow);
  right->addWidget(logging);
  lower->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  layout->addLayout(lower);

  // Each connection has `this` as its context, so Qt drops the connections when the page is
  // destroyed.
  connect(today, &QPushButton::clicked, this, Guarded([this] { OnToday(); }));
  connect(refresh, &QPushButton::clicked, this, Guarded([this] { OnRefresh(); }));
  connect(purgeAll, &QPushButton::clicked, this, Guarded([this] { OnPurgeAll(); }));
  connect(searchButton, &QPushButton::clicked, this, Guarded([this] { OnSearch(); }));
  connect(help, &QPushButton::clicked, this, Guarded([this] { OnHelp(); }));
  connect(days_, &QLineEdit::textChanged, this, Guarded([this] { OnDaysChanged(); }));
  connect(purge_, &QPushButton::clicked, this, Guarded([this] { OnPurge(); }));
}

void EventLog::LoadLogSwitches() {
  // The filter is cleared so the shared record reads its whole table. It is requeried if already
  // open, otherwise opened. With no row, all six boxes stay unchecked.
  OsMailProps& system = Sheet().m_System;
  system.m_strFilter.clear();
  if (system.IsOpen()) {
    system.Requery();
  } else {
    system.Open();
  }
  if (system.IsEOF()) return;
  logConnect_->setChecked(system.m_LogConnect);
  logDataTransfer_->setChecked(system.m_LogDataTransfer);
  logDisconnect_->setChecked(system.m_LogDisconnect);
  logErrors_->setChecked(system.m_LogErrors);
  logPop3_->setChecked(system.m_LogPOP3);
  logSmtp_->setChecked(system.m_LogSMTP);
}

void EventLog::SaveLogSwitches() {
  OsMailProps system(g_pDatabase, {std::begin(kLogSwitchColumns), std::end(kLogSwitchColumns)});
  // A missing row is added whatever the switches, all six off included.
  RequerySingleRow(system, g_pDatabase);
  // Update runs only when the record allows it; otherwise the edits are dropped and the record
  // simply closes.
  system.Edit();
  system.m_LogConnect = logConnect_->isChecked();
  system.m_LogDisconnect = logDisconnect_->isChecked();
  system.m_LogErrors = logErrors_->isChecked();
  system.m_LogDataTransfer = logDataTransfer_->isChecked();
  system.m_LogSMTP = logSmtp_->isChecked();
  system.m_LogPOP3 = logPop3_->isChecked();
  if (system.CanUpdate()) system.Update();
  system.Close();
}

void EventLog::ShowRows(const std::string& filter, int limit) {
  // A running search has to stop first; otherwise its later batches would be appended after the
  // rows shown here.
  StopSearch();
  // The last rows of the selection in table order, chosen by the database so
  // that a long log is never read whole.
  const std::string last = "[ID] IN (SELECT [ID] FROM [Event Log]" + (filter.empty() ? "" : " WHERE " + filter) +
                           " ORDER BY [ID] DESC LIMIT " + std::to_string(limit) + ")";
  CLogProps& log = Sheet().m_EventLog;
  // Example: with a today filter F, the condition becomes "(F) AND [ID] IN (...F... ORDER BY [ID]
  // DESC LIMIT n)". The subquery picks the newest n matching IDs, and the [ID] sort lists them
  // oldest first.
  log.m_strFilter = filter.empty() ? last : "(" + filter + ") AND " + last;
  log.m_strSort = "[ID]";
  if (log.IsOpen()) {
    log.Requery();
  } else {
    log.Open();
  }
  std::vector<EventLogRow> rows;
  // The whole capped result is gathered first and then replaces the model's rows in one Clear and
  // Append.
  for (; !log.IsEOF(); log.MoveNext()) rows.push_back(RowOf(log));
  rows_->Clear();
  rows_->Append(rows);
  FitColumns();
}

void EventLog::StopSearch() {
  // Only a search is cancelled here; while searching_ is false, a running delete is left to
  // finish.
  if (!searching_) return;
  task_.Cancel();
  searching_ = false;
}

// Reads the selection in batches of the next kSearchBatch rows after the last
// one read, each a query of its own, so that no read holds the database
// longer than a batch and memory holds the rows shown, not a result set.
void EventLog::StartSearch(const std::string& filter) {
  StopSearch();
  rows_->Clear();
  searching_ = true;
  task_.Start(
      [this, filter](CDatabase& database, BackgroundTask::Job& job) {
        CLogProps log(&database);
        log.m_strSort = "[ID]";
        // `after` is the last ID read so far. Each batch asks for IDs above it, so batches never
        // overlap; the first batch uses 0.
        long long after = 0;
        for (bool first = true; !job.Cancelled(); first = false) {
          log.m_strFilter = "[ID] IN (SELECT [ID] FROM [Event Log] WHERE (" + filter + ") AND [ID] > " +
                            std::to_string(after) + " ORDER BY [ID] LIMIT " + std::to_string(kSearchBatch) + ")";
          if (log.IsOpen()) {
            log.Requery();
          } else {
            log.Open();
          }
          std::vector<EventLogRow> batch;
          batch.reserve(kSearchBatch);
          for (; !log.IsEOF(); log.MoveNext()) {
            batch.push_back(RowOf(log));
            after = log.m_ID;
          }
          // A short batch ends the search. If kSearchBatch were 100 and 250 rows matched, the
          // batches would hold 100, 100 and 50 rows. With exactly 200 matches, a third, empty
          // batch is the one marked last.
          const bool last = batch.size() < static_cast<std::size_t>(kSearchBatch);
          // The batch is moved into the callback that runs on the page's side. Columns are
          // refitted only for the first and last batches, not for every one.
          const bool delivered = job.Deliver([this, batch = std::move(batch), last, first] {
            rows_->Append(batch);
            if (first || last) FitColumns();
            if (last) searching_ = false;
          });
          // The loop ends when Deliver returns false, as well as after the last batch.
          if (!delivered || last) return;
        }
      },
      [this](const std::string& error) {
        // Clearing the flag keeps a later StopSearch from cancelling a task that has already ended
        // with this error.
        searching_ = false;
        gui::AfxMessageBox(QString::fromStdString(error), gui::MB_ICONEXCLAMATION);
      });
}

void EventLog::StartDelete(const std::string& sql, std::function<void()> after) {
  StopSearch();
  deleting_ = true;
  SetButtonsEnabled(false);
  // finish re-enables the buttons before `after` runs, and it runs inside GuardSlot so that a
  // database error while reshowing rows is reported.
  auto finish = [this, after = std::move(after)] {
    deleting_ = false;
    SetButtonsEnabled(true);
    after();
  };
  task_.Start(
      [sql, finish](CDatabase& database, BackgroundTask::Job& job) {
        // The whole delete is one statement on the task's connection, so the page stays responsive
        // while it runs.
        database.ExecuteSQL(sql);
        job.Deliver([finish] { gui::GuardSlot(finish); });
      },
      [this](const std::string& error) {
        deleting_ = false;
        SetButtonsEnabled(true);
        gui::AfxMessageBox(QString::fromStdString(error), gui::MB_ICONEXCLAMATION);
      });
}

void EventLog::SetButtonsEnabled(bool enabled) {
  for (QPushButton* button : {today_, refresh_, purgeAll_, search_}) button->setEnabled(enabled);
  // Purge is enabled only while the days field holds text, even when the other buttons are
  // enabled.
  purge_->setEnabled(enabled && !days_->text().isEmpty());
}

// Every column but the last as wide as its widest text among the rows the
// view looks at (a bounded sample), never narrower than at start. The date
// column keeps room for the longer names of other days and months, and the
// address column for the longest address of all the rows, wherever it is.
void EventLog::FitColumns() {
  // These match the first four starting widths from BuildWidgets; the info column is not touched.
  const int widths[] = {100, 100, 50, 150};
  const int margin = 2 * list_->fontMetrics().averageCharWidth();
  for (int column = 0; column < EventLogRows::kInfo; ++column) {
    list_->resizeColumnToContents(column);
    int width = list_->columnWidth(column);
    if (column == EventLogRows::kDate) width += 3 * list_->fontMetrics().averageCharWidth();
    // A negative LongestIpRow means there is no row to measure, and the width then comes from
    // resizeColumnToContents alone.
    if (column == EventLogRows::kIp && rows_->LongestIpRow() >= 0) {
      width = std::max(width, list_->fontMetrics().horizontalAdvance(rows_->Text(rows_->LongestIpRow(), column)) +
                                  margin);
    }
    list_->setColumnWidth(column, std::max(width, widths[column]));
  }
}

void EventLog::OnToday() {
  const DayBounds today = DayOf(static_cast<std::time_t>(Clock::Get().Time()));
  ShowRows(FormatFilter("[Date] BETWEEN '%s' AND '%s'", today.first, today.last), kShownRows);
}

void EventLog::OnRefresh() {
  const int answer = gui::AfxMessageBox(
      "A refresh will view all current logs in the Database. This may take a few seconds to minutes. Are you sure "
      "you wish to proceed?",
      gui::MB_YESNO | gui::MB_ICONQUESTION);
  // The empty filter still goes through ShowRows' cap, so only the newest kShownRows rows of the
  // whole log are shown.
  if (answer == gui::IDYES) ShowRows("", kShownRows);
}

void EventLog::OnSearch() {
  std::string filter;
  // Checked conditions are joined with " and "; with Domain and IP checked, the filter is
  // "[Domain] = '…' and [IP] = '…'".
  auto add = [&filter](const std::string& part) { filter += (filter.empty() ? "" : " and ") + part; };
  if (searchDomain_->isChecked()) add(FormatFilter("[Domain] = '%s'", domain_->text().toStdString()));
  if (searchIp_->isChecked()) add(FormatFilter("[IP] = '%s'", ip_->text().toStdString()));
  if (searchAction_->isChecked()) add(FormatFilter("[Action] = '%s'", action_->text().toStdString()));
  if (searchDate_->isChecked()) {
    const auto day = DayOfText(date_->text().toStdString());
    // A bad date stops the whole search, and the rows already shown stay.
    if (!day) {
      gui::AfxMessageBox("Please enter the date as month/day/year, for example 12/31/2026.",
                         gui::MB_OK | gui::MB_ICONEXCLAMATION);
      return;
    }
    add(FormatFilter("[Date] BETWEEN '%s' AND '%s'", day->first, day->last));
  }
  // With no box checked there is no filter, so nothing is queried.
  if (filter.empty()) {
    gui::AfxMessageBox("No fields defined to Query off of. Please define your query in the Search Group.",
                       gui::MB_OK | gui::MB_ICONEXCLAMATION);
    return;
  }
  StartSearch(filter);
}

void EventLog::OnHelp() {
  gui::AfxMessageBox("Help for Queries not yet available.", gui::MB_OK | gui::MB_ICONINFORMATION);
}

// deleting_ is checked so that typing during a delete cannot re-enable Purge while the other
// buttons are off.
void EventLog::OnDaysChanged() { purge_->setEnabled(!deleting_ && !days_->text().isEmpty()); }

void EventLog::OnPurge() {
  const std::string text = days_->text().toStdString();
  long long days = -1;
  // from_chars must consume the whole text. An empty field fails, and a number too large for long
  // long reports an error; both get the range message.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
  if (error != std::errc() || end != text.data() + text.size() || days < 0 || days > kMaxPurgeDays) {
    gui::AfxMessageBox(QString("Please enter a number of days from 0 to %1.").arg(kMaxPurgeDays),
                       gui::MB_OK | gui::MB_ICONEXCLAMATION);
    return;
  }
  const int answer = gui::AfxMessageBox(
      QString("Delete every event log entry older than %1 days? They can not be recovered.").arg(days),
      gui::MB_YESNO | gui::MB_ICONQUESTION);
  if (answer != gui::IDYES) return;
  // With days at most kMaxPurgeDays, the product is at most 86,400,000,000 seconds. For example,
  // 30 days sets the boundary 2,592,000 seconds before now. Zero days deletes entries dated before
  // the present moment.
  const std::time_t boundary = static_cast<std::time_t>(Clock::Get().Time()) - static_cast<std::time_t>(days) * 86400;
  StartDelete(FormatFilter("DELETE FROM [Event Log] WHERE [Date] < '%s'", FormatDbDate(boundary)), [this] { OnToday(); });
}

void EventLog::OnPurgeAll() {
  const int answer = gui::AfxMessageBox(
      "WARNING: You are about to delete your entire Event Log. Are you sure you wish to proceed??",
      gui::MB_YESNO | gui::MB_ICONQUESTION);
  if (answer != gui::IDYES) return;
  // Unlike Purge, today's rows are reloaded only after the eventLogPurgeSettle wait, not at once.
  StartDelete("delete from `Event Log`", [this] {
    gui::SingleShot(gui::CurrentDurations().eventLogPurgeSettle, this, Guarded([this] { OnToday(); }));
  });
}

}  // namespace ostrane::console
