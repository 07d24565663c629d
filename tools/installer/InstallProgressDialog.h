#pragma once

// "Configuring Server": the installation itself. One second after it shows, it
// checks the data source, makes the queue directory and the domain's mailbox
// directory, then writes the [System] and [Admin] rows and adds the first
// domain with its two accounts, stepping its bar (0 to 18) and its status text between
// short pauses. It ends itself when done or after a reported error; it cannot be
// closed while it works.

#include "tools/common/StepsDialog.h"
#include "tools/installer/InstallRows.h"
#include "tools/installer/InstallValues.h"
#include "tools/installer/VynErrors.h"

#include <functional>
#include <string>

class QLabel;
class QProgressBar;

namespace ostrane::tools {

class InstallProgressDialog : public CStepsDialog {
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

 protected:
  void showEvent(QShowEvent* event) override;
  // From its first showing on: the installation ends the dialog itself.
  bool Busy() const override { return started_; }

 private:
  void ConfigureServer();
  void ShowStatus(const QString& text);
  void StepIt();
  bool Fail(const std::string& text);

  // A directory as stored (its trailing separator dropped) and whether it was there.
  struct Directory {
    std::string stored;
    bool existed = false;
  };
  struct RowErrors {
    VynError database;  // a database error, with the driver's text
    VynError append;
    VynError update;
  };
  bool WriteRows(const std::function<RowsOutcome(CDatabase&)>& write, const RowErrors& errors);
  void CheckDirectory(Directory& dir, const std::string& typed);
  bool MakeDirectory(const Directory& dir, const char* status, VynError failure);

  bool CheckDataSource();
  bool WriteSystem();
  bool CheckQueueDirectory();
  bool MakeQueueDirectory();
  bool WriteAdmin();
  bool CheckDomainDirectory();
  bool CheckDomainIsFree();
  bool MakeDomainDirectory();
  bool AddDomain();

  InstallValues values_;
  std::string checkConnect_;
  Directory queue_;
  Directory domain_;
  bool started_ = false;
  QLabel* status_;
  QProgressBar* progress_;
  QStringList history_;
};

}  // namespace ostrane::tools
