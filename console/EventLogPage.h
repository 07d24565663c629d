#pragma once

// The "Event Log" page of the console's main sheet: the rows the servers write
// to [Event Log], shown for today, as the last rows of the table or as found by
// a search; Purge and Purge All; and the six [System] switches that decide
// which events the servers log, saved when the console closes.
//
// Today and Refresh read at most 200 rows, on the GUI thread. A search (which
// may match most of a long log) and the deletes run on a thread of their own:
// a search's rows fill the list in batches as they come, and a new search,
// Today, Refresh or the page's end cancels it; while a delete runs, the
// buttons that read or delete are disabled, and the list is refreshed after.
//
// Dates are stored as text "YYYY-MM-DD HH:MM:SS" in local time, so a day and a
// purge boundary are compared on that text.

#include "console/BackgroundTask.h"
#include "console/PropertyPage.h"

#include <ctime>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace ostrane::console {

class EventLogRows;

class EventLog : public CPropertyPage {
  Q_OBJECT

 public:
  // Rows Today and Refresh show at most.
  static constexpr int kShownRows = 200;
  // Rows a search reads and hands to the list at a time.
  static constexpr int kSearchBatch = 2000;

  explicit EventLog(CMailSheet& sheet);
  ~EventLog() override;   // saves the logging switches (the console is closing)

  void OnToday();
  void OnRefresh();
  void OnSearch();
  void OnHelp();
  void OnDaysChanged();
  void OnPurge();
  void OnPurgeAll();
  // Writes the six logging switches to [System], adding the row when missing.
  void SaveLogSwitches();

  // The stored-date bounds of the day a month/day/year text names; nothing when
  // the text is not such a date.
  struct DayBounds {
    std::string first;   // "YYYY-MM-DD 00:00:00"
    std::string last;    // "YYYY-MM-DD 23:59:59"
  };
  static std::optional<DayBounds> DayOfText(const std::string& monthDayYear);
  static DayBounds DayOf(std::time_t time);

  // True while a search fills the list or a delete runs.
  bool Busy() const { return searching_ || deleting_; }

  // The widgets, for the tests that drive the page.
  QTreeView& List() const { return *list_; }
  EventLogRows& Rows() const { return *rows_; }
  QLineEdit& DomainText() const { return *domain_; }
  QLineEdit& IpText() const { return *ip_; }
  QLineEdit& ActionText() const { return *action_; }
  QLineEdit& DateText() const { return *date_; }
  QCheckBox& SearchDomain() const { return *searchDomain_; }
  QCheckBox& SearchIp() const { return *searchIp_; }
  QCheckBox& SearchAction() const { return *searchAction_; }
  QCheckBox& SearchDate() const { return *searchDate_; }
  QLineEdit& DaysText() const { return *days_; }
  QPushButton& PurgeButton() const { return *purge_; }
  QCheckBox& LogConnect() const { return *logConnect_; }
  QCheckBox& LogDisconnect() const { return *logDisconnect_; }
  QCheckBox& LogErrors() const { return *logErrors_; }
  QCheckBox& LogDataTransfer() const { return *logDataTransfer_; }
  QCheckBox& LogSmtp() const { return *logSmtp_; }
  QCheckBox& LogPop3() const { return *logPop3_; }

 protected:
  void OnInitDialog() override;

 private:
  void BuildWidgets();
  void LoadLogSwitches();
  // Fills the list with the last `limit` rows `filter` selects, oldest first.
  void ShowRows(const std::string& filter, int limit);
  // Fills the list with every row `filter` selects, oldest first, as they come.
  void StartSearch(const std::string& filter);
  // Runs `sql` off the GUI thread with the reading and deleting buttons
  // disabled; then `after`.
  void StartDelete(const std::string& sql, std::function<void()> after);
  void StopSearch();
  void SetButtonsEnabled(bool enabled);
  void FitColumns();

  BackgroundTask task_;
  bool searching_ = false;
  bool deleting_ = false;
  EventLogRows* rows_ = nullptr;
  QTreeView* list_ = nullptr;
  QPushButton* today_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* purgeAll_ = nullptr;
  QPushButton* search_ = nullptr;
  QLineEdit* domain_ = nullptr;
  QLineEdit* ip_ = nullptr;
  QLineEdit* action_ = nullptr;
  QLineEdit* date_ = nullptr;
  QCheckBox* searchDomain_ = nullptr;
  QCheckBox* searchIp_ = nullptr;
  QCheckBox* searchAction_ = nullptr;
  QCheckBox* searchDate_ = nullptr;
  QLineEdit* days_ = nullptr;
  QPushButton* purge_ = nullptr;
  QCheckBox* logConnect_ = nullptr;
  QCheckBox* logDisconnect_ = nullptr;
  QCheckBox* logErrors_ = nullptr;
  QCheckBox* logDataTransfer_ = nullptr;
  QCheckBox* logSmtp_ = nullptr;
  QCheckBox* logPop3_ = nullptr;
};

}  // namespace ostrane::console
