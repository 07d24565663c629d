/*
 * Drives the installation wizard the way a user would, for tests built on KestrinTest. Typed
 * supplies one full set of answers whose directories lie under the fixture's temporary directory.
 * Install types those answers into each page, presses Next after each one, then presses Finish. It
 * scripts the progress dialog and any message boxes on the fixture's ScriptedUi before pressing
 * Finish, because Finish opens them while it runs. Install reports what the progress dialog showed
 * and whether the wizard closed.
 */
#include "tools/installer/tests/KestrinFixture.h"

#include "tools/installer/InstallSheet.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

namespace ostrane::tools::testsupport {
namespace {

// Sets the whole text at once rather than sending key presses.
void Type(QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); }

}  // namespace

InstallValues KestrinTest::Typed() const {
  InstallValues v;
  v.accounts = "0";
  // Both directories are built from dirs.path(), so the installation writes only inside the
  // fixture's temporary directory.
  v.domainDir = (dirs.path() / "mail" / "example.test").string();
  v.domainIp = "127.0.0.1";
  v.domainName = "example.test";
  v.queueDir = (dirs.path() / "queue").string();
  v.nameServer = "127.0.0.53";
  v.hostIp = "127.0.0.1";
  v.hostName = "mail.example.test";
  v.adminName = "admin";
  v.adminPassword = "s3cret";
  return v;
}

// Seven ClickNext calls move from the first page to installEnd. If a page refuses to advance, the
// check below names the window title of the page where the wizard stopped.
KestrinTest::Outcome KestrinTest::Install(const InstallValues& v, const std::string& checkConnect, int boxes) {
  Outcome outcome;
  CInstallSheet sheet(checkConnect);
  sheet.show();
  sheet.ClickNext();
  Type(sheet.hostInfo->hostName, v.hostName);
  Type(sheet.hostInfo->hostIp, v.hostIp);
  sheet.ClickNext();
  Type(sheet.dnsServer->nameServer, v.nameServer);
  sheet.ClickNext();
  Type(sheet.systemQue->queueDir, v.queueDir);
  sheet.ClickNext();
  Type(sheet.domainName->domainName, v.domainName);
  Type(sheet.domainName->domainIp, v.domainIp);
  sheet.ClickNext();
  Type(sheet.domainDir->domainDir, v.domainDir);
  Type(sheet.domainDir->accounts, v.accounts);
  sheet.ClickNext();
  Type(sheet.adminInfo->adminName, v.adminName);
  Type(sheet.adminInfo->password, v.adminPassword);
  Type(sheet.adminInfo->confirmation, v.adminPassword);
  sheet.ClickNext();
  EXPECT_EQ(sheet.ActivePage(), sheet.installEnd) << "stopped at " << sheet.windowTitle().toStdString();

  // The handler is registered before ClickFinish, which opens the progress dialog modally. It
  // waits up to 20000 ms for the dialog to hide, then copies the status history and the bar's
  // value while the dialog still exists.
  ui.AnswerModal([&](QDialog& dialog) {
    auto& progress = static_cast<InstallProgressDialog&>(dialog);
    EXPECT_EQ(progress.windowTitle(), "Configuring Server");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !progress.isVisible(); }, 20000)) << "the installation did not end";
    outcome.statuses = progress.StatusHistory();
    outcome.bar = progress.Progress().value();
  });
  // The answers are queued before Finish as well. With the default boxes = 0, a message box that
  // appears has no scripted answer.
  for (int i = 0; i < boxes; ++i) ui.AnswerMessageBox(gui::IDOK);
  sheet.ClickFinish();
  // Reads visibility after ClickFinish returns, so a wizard that stays open shows up as false.
  outcome.wizardClosed = !sheet.isVisible();
  return outcome;
}

}  // namespace ostrane::tools::testsupport
