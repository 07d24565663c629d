/*
 * Runs the installation as a chain of timed steps on a dialog that holds a status label and a bar.
 * The first showing schedules ConfigureServer, which queues each status text, bar step and work
 * method in order; a work method reports a failure through Fail, which shows a box and returns
 * false. The checks come first: the data source, a free domain and both directories are settled
 * before WriteSystem, WriteAdmin and AddDomain each write their group on a fresh connection.
 * queue_ and domain_ carry the stored directories from the check steps to the steps that make and
 * write them.
 */
#include "tools/installer/InstallProgressDialog.h"

#include "mailstore/DomainDirectory.h"
#include "platform/gui/Durations.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/Database.h"
#include "tools/installer/InstallPaths.h"
#include "tools/installer/InstallRows.h"
#include "tools/installer/VynErrors.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ostrane::tools {
namespace {

// The connection the rows are written on, as the record classes open theirs.
constexpr char kRecordConnect[] = "ODBC;DSN=Ostrane";
// This is the top of the bar. When both directories are made, the steps below call StepIt 19 times
// and the last call is clamped to 18; when both directories are already there, they reach 17.
constexpr int kLastStep = 18;

}  // namespace

InstallProgressDialog::InstallProgressDialog(InstallValues values, std::string checkConnect, QWidget* parent)
    : CStepsDialog(parent),
      values_(std::move(values)),
      checkConnect_(std::move(checkConnect)),
      status_(new QLabel("Installing components...", this)),
      progress_(new QProgressBar(this)) {
  setWindowTitle("Configuring Server");
  progress_->setRange(0, kLastStep);
  progress_->setValue(0);
  status_->setMinimumWidth(320);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(progress_);
}

void InstallProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first showing starts the work; from then on started_ also makes Busy() true.
  if (started_) return;
  started_ = true;
  gui::SingleShot(gui::CurrentDurations().installStart, this, [this] { ConfigureServer(); });
}

void InstallProgressDialog::ShowStatus(const QString& text) {
  status_->setText(text);
  // history_ keeps every text, repeats included, and StatusHistory hands it out.
  history_.append(text);
}

// Past the end of its range the bar stays full.
void InstallProgressDialog::StepIt() { progress_->setValue(std::min(progress_->value() + 1, kLastStep)); }

bool InstallProgressDialog::Fail(const std::string& text) {
  // Returning false lets every work method end with return Fail(...).
  gui::AfxMessageBox(QString::fromStdString(text), gui::MB_OK | gui::MB_ICONEXCLAMATION);
  return false;
}

void InstallProgressDialog::ConfigureServer() {
  const auto pause = gui::CurrentDurations().reportStep;
  // Each group: what is shown, then the work it announces.
  auto show = [this](const char* text, bool step, bool (InstallProgressDialog::*work)() = nullptr) {
    return [this, text, step, work] {
      if (text) ShowStatus(text);
      if (step) StepIt();
      return work ? (this->*work)() : true;
    };
  };
  auto step = [this] {
    StepIt();
    return true;
  };
  // Both directories are checked and made before the first row is written: a
  // directory that cannot be made leaves the database as it was.
  Steps().Then(gui::CurrentDurations().shortPause, show("Checking for ODBC Installation...", false,
                                                        &InstallProgressDialog::CheckDataSource))
      .Then(show(nullptr, false, &InstallProgressDialog::CheckDomainIsFree))
      .Then(step)
      .Then(pause, show("Checking for existance of QUE directory...", true,
                        &InstallProgressDialog::CheckQueueDirectory))
      .Then(pause, show(nullptr, false, &InstallProgressDialog::MakeQueueDirectory))
      .Then(pause, show("Checking for existance of Domain directory...", false,
                        &InstallProgressDialog::CheckDomainDirectory))
      .Then(pause, show(nullptr, false, &InstallProgressDialog::MakeDomainDirectory))
      .Then(pause, show("Adding Server Host Name...", true))
      .Then(pause, show("Adding Server Host IP Address...", true))
      .Then(pause, show("Adding Domain Name Server Address...", false, &InstallProgressDialog::WriteSystem))
      .Then(step)
      .Then(show("Adding Volitile Que Directory...", true))
      .Then(pause, show("Adding Volitile Que Directory...", true))
      .Then(pause, show("Adding Administator Aliases...", true))
      .Then(pause, show("Adding Administrator Password...", true, &InstallProgressDialog::WriteAdmin))
      .Then(pause, show("Adding Domain Name to database...", true))
      .Then(pause, show("Adding Domain IP to database...", true))
      .Then(step)
      .Then(show("Adding Domain directory to database...", true))
      .Then(pause, show("Adding Domain directory to database...", true))
      .Then(pause, show("Adding Domain Number to database...", false, &InstallProgressDialog::AddDomain))
      .Then(step)
      .Then(pause, show("Adding user \"root\" to new domain...", false))
      .Then(step)
      .Then(pause, show("Adding user \"postmaster\" to new domain...", false))
      .Then(step);
  // The lambda given to Start ends the dialog with result 0 through QDialog::done.
  Steps().Start([this] { done(0); });
}

bool InstallProgressDialog::CheckDataSource() {
  try {
    CDatabase database;
    // noOdbcDialog keeps the driver from prompting. Any CDBException while opening is reported as
    // the missing data source (10001).
    database.OpenEx(checkConnect_, CDatabase::noOdbcDialog);
    database.Close();
    return true;
  } catch (const CDBException&) {
    return Fail(VynErrorText(VynError::NoDataSource));
  }
}

bool InstallProgressDialog::WriteRows(const std::function<RowsOutcome(CDatabase&)>& write, const RowErrors& errors) {
  try {
    CDatabase database;
    database.Open(kRecordConnect);
    // write fills one group on this connection, and its outcome is turned into the group's append
    // or update error. A CDBException becomes the group's database error with the driver's text.
    switch (write(database)) {
      case RowsOutcome::CannotAppend: return Fail(VynErrorText(errors.append));
      case RowsOutcome::CannotUpdate: return Fail(VynErrorText(errors.update));
      case RowsOutcome::Written: return true;
    }
  } catch (const CDBException& e) {
    return Fail(VynErrorText(errors.database, e.m_strError));
  }
  return false;
}

bool InstallProgressDialog::WriteSystem() {
  return WriteRows([this](CDatabase& db) { return WriteSystemRows(db, values_); },
                   {VynError::SystemDatabase, VynError::SystemAppend, VynError::SystemUpdate});
}

bool InstallProgressDialog::WriteAdmin() {
  // queue_.stored is set by CheckQueueDirectory, which the chain runs earlier, so the Admin row
  // gets the queue with its trailing separator dropped.
  return WriteRows([this](CDatabase& db) { return WriteAdminRow(db, queue_.stored, values_); },
                   {VynError::AdminDatabase, VynError::AdminAppend, VynError::AdminUpdate});
}

void InstallProgressDialog::CheckDirectory(Directory& dir, const std::string& typed) {
  // One trailing separator is dropped, so a typed "/var/q/" is stored and tested as "/var/q".
  dir.stored = DropTrailingSeparator(typed);
  dir.existed = DirectoryExists(dir.stored);
}

bool InstallProgressDialog::MakeDirectory(const Directory& dir, const char* status, VynError failure) {
  // A directory that was already there shows no "Creating" status and takes no bar step.
  if (dir.existed) return true;
  ShowStatus(status);
  // The box names the partial path where mkdir stopped and its errno, for example 10005 with
  // ".../file/queue" and ENOTDIR.
  if (auto made = MakePath(dir.stored)) return Fail(VynErrorText(failure, made->partial, made->error));
  StepIt();
  return true;
}

bool InstallProgressDialog::CheckQueueDirectory() {
  CheckDirectory(queue_, values_.queueDir);
  return true;
}

bool InstallProgressDialog::MakeQueueDirectory() {
  return MakeDirectory(queue_, "Creating Que Directory...", VynError::QueuePath);
}

// The domain's directory is stored in normal form (no "." or ".." parts).
bool InstallProgressDialog::CheckDomainDirectory() {
  // The value from NormalDomainDirectory is used when it gives one, else the typed text;
  // "/x/mail/../d" is stored as "/x/d".
  CheckDirectory(domain_, NormalDomainDirectory(values_.domainDir).value_or(values_.domainDir));
  return true;
}

// A domain name or directory another domain has is refused before any
// directory is made or any row written.
bool InstallProgressDialog::CheckDomainIsFree() {
  try {
    CDatabase database;
    database.Open(kRecordConnect);
    // Builds the same stored form that CheckDomainDirectory will, because this step runs before
    // it. The queue compared is the typed one, since queue_ is not set yet.
    const std::string dir = NormalDomainDirectory(values_.domainDir).value_or(values_.domainDir);
    const DomainCheck check = CheckInstalledDomain(database, DropTrailingSeparator(dir), values_);
    if (!check.Accepted()) return Fail(check.Text());
    return true;
  } catch (const CDBException& e) {
    return Fail(VynErrorText(VynError::DomainDatabase, e.m_strError));
  }
}

bool InstallProgressDialog::MakeDomainDirectory() {
  return MakeDirectory(domain_, "Creating Domain Directory...", VynError::DomainPath);
}

bool InstallProgressDialog::AddDomain() {
  try {
    CDatabase database;
    database.Open(kRecordConnect);
    const AddedDomain added = AddInstalledDomain(database, domain_.stored, values_);
    // Short-circuit: an ID other than 0 is success; otherwise the check's refusal text is shown.
    return added.id != 0 || Fail(added.check.Text());
  } catch (const CDBException& e) {
    // This also covers the CDBException that AddInstalledDomain throws when nothing was written.
    return Fail(VynErrorText(VynError::DomainDatabase, e.m_strError));
  }
}

}  // namespace ostrane::tools
