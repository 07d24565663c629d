#pragma once

// "Configuring Server": the installation itself. One second after it shows, it
// checks the data source, then writes the [System] and [Admin] rows, makes the
// queue directory and the domain's mailbox directory, and adds the first domain
// with its two accounts, stepping its bar (0 to 18) and its status text between
// short pauses. It ends itself when done or after a reported error; it cannot be
// closed while it works.

#include "tools/common/TimedSteps.h"
#include "tools/installer/InstallValues.h"

#include <QDialog>

#include <string>

class QLabel;
class QProgressBar;

namespace ostrane::tools {

class InstallProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // checkConnect: the connect string that proves the data source exists.
  explicit InstallProgressDialog(InstallValues values, std::string checkConnect = kCheckConnect,
                                 QWidget* parent = nullptr);

  static constexpr char kCheckConnect[] = "DSN=Ostrane;UID=;PWD=;";

  QLabel& Status() const { return *status_; }
  QProgressBar& Progress() const { return *progress_; }
  // Every status text shown so far, in order.
  const QStringList& StatusHistory() const { return history_; }

  // Ignored while the installation works: it ends the dialog itself.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ConfigureServer();
  void ShowStatus(const QString& text);
  void StepIt();
  bool Fail(const std::string& text);

  bool CheckDataSource();
  bool WriteSystem();
  bool CheckQueueDirectory();
  bool MakeQueueDirectory();
  bool WriteAdmin();
  bool CheckDomainDirectory();
  bool MakeDomainDirectory();
  bool AddDomain();

  InstallValues values_;
  std::string checkConnect_;
  std::string queueDir_;   // as stored
  std::string domainDir_;  // as stored
  bool queueExisted_ = false;
  bool domainExisted_ = false;
  bool started_ = false;
  QLabel* status_;
  QProgressBar* progress_;
  QStringList history_;
  CTimedSteps steps_{this};
};

}  // namespace ostrane::tools
