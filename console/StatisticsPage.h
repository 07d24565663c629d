#pragma once

// The "Statistics" page of the console's main sheet: the version report of the
// programs installed beside the console (Check), and the captured debug output
// of every program (Watch Server, Erase, Save, Load).
//
// The report adds one line per step on a timer, so the console keeps handling
// its window messages while it runs.

#include "console/PropertyPage.h"

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <memory>

class QListWidget;
class QProgressBar;
class QPushButton;

namespace ostrane::gui {
class CapturedOutputList;
class DebugOutputCaptureProc;
}  // namespace ostrane::gui

namespace ostrane::console {

class Statistics : public CPropertyPage {
  Q_OBJECT

 public:
  // Lines of the report: six programs, then the documentation.
  static constexpr int kComponents = 6;

  explicit Statistics(CMailSheet& sheet);
  ~Statistics() override;   // stops and joins a running capture

  void OnCheck();
  void OnWatchServer();
  void OnErase();
  void OnSave();
  void OnLoad();
  void AddOutputRow(quint32 pid, const QByteArray& text);

  // The report line of component `index` (0 to kComponents - 1) installed in `directory`.
  static QString DescribeComponent(const std::filesystem::path& directory, int index);

  bool Watching() const;
  bool ReportRunning() const { return nextStep_ != 0; }

  QListWidget& Report() const { return *report_; }
  QProgressBar& Progress() const { return *progress_; }
  QPushButton& CheckButton() const { return *check_; }
  QPushButton& WatchButton() const { return *watch_; }
  gui::CapturedOutputList& Output() const { return *output_; }

 signals:
  void reportFinished();

 protected:
  void OnInitDialog() override;

 private:
  void ReportStep();

  std::filesystem::path exeDir_;
  QString logPath_;
  QListWidget* report_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* check_ = nullptr;
  QPushButton* watch_ = nullptr;
  gui::CapturedOutputList* output_ = nullptr;
  std::unique_ptr<gui::DebugOutputCaptureProc> capture_;
  int nextStep_ = 0;   // 0: no report running; else the component added next (1-based)
};

}  // namespace ostrane::console
