/*
 * Builds the wizard's four pages around one DomainAnswers that the sheet owns. Pages 2 and 3 write
 * into it on every edit, and page 4 shows it each time it becomes active and acts on it at Finish.
 * Finish checks the answers, makes the mailbox directory, then adds the rows. If no domain id
 * comes back, it removes the directory again. On success it disables the buttons and waits a
 * configured delay before telling the console and closing the sheet.
 */
#include "tools/domainwizard/DomainPages.h"

#include "platform/gui/Durations.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "tools/common/AbsolutePath.h"
#include "tools/common/ToolArt.h"
#include "tools/common/WizardSheet.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace ostrane::tools {
namespace {

// The page number goes into the title: page 3 gives "Domain Wizard (Page 3 of 4)".
QString PageCaption(int page) { return QString("Domain Wizard (Page %1 of 4)").arg(page); }

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

void Exclaim(const QString& text) { gui::AfxMessageBox(text, gui::MB_OK | gui::MB_ICONEXCLAMATION); }

constexpr char kRowsErrorText[] =
    "Error while inserting Domain info into the database. Please check your setting(s) and try again.";

}  // namespace

CMyPropertyPage1::CMyPropertyPage1(QWidget* parent) : CWizardPage(PageCaption(1), parent) {
  AddAnimation(MailFlightFrames());
  AddText("This wizard adds a mail domain to your server: its name, its IP address and the directory that "
          "holds its mailboxes. The domain gets the accounts \"postmaster\" and \"root\".");
}

CMyPropertyPage2::CMyPropertyPage2(DomainAnswers& answers, QWidget* parent)
    : CWizardPage(PageCaption(2), parent), answers_(answers) {
  AddAnimation(MailFlightFrames());
  name = AddEdit("Domain Name:");
  ip = AddEdit("Domain IP:");
  // The answers are updated on every keystroke, so they always match the edits when another page
  // reads them.
  connect(name, &QLineEdit::textChanged, this, gui::Guarded([this] { answers_.name = Text(name); }));
  connect(ip, &QLineEdit::textChanged, this, gui::Guarded([this] { answers_.ip = Text(ip); }));
}

CMyPropertyPage3::CMyPropertyPage3(DomainAnswers& answers, QWidget* parent)
    : CWizardPage(PageCaption(3), parent), answers_(answers) {
  AddAnimation(MailFlightFrames());
  AddText("Choose the directory the domain's mailbox directory is made in, and its name.");
  base = AddEdit({});
  browse = new QPushButton("Browse", this);
  Layout().addWidget(browse);
  dirName = AddEdit("MailBox Dir Name:");
  // Both edits share one slot, so the full directory is rebuilt whichever field changed. For
  // example, base "/srv" and name "a" give "/srv/a".
  auto follow = gui::Guarded([this] { answers_.dir = MailboxDirectory(Text(base), Text(dirName)); });
  connect(base, &QLineEdit::textChanged, this, follow);
  connect(dirName, &QLineEdit::textChanged, this, follow);
  connect(browse, &QPushButton::clicked, this, gui::Guarded([this] { OnBrowse(); }));
}

// Next keeps this page until RequireAbsolutePath accepts the base edit, so a relative base never
// reaches Finish.
bool CMyPropertyPage3::OnWizardNext() { return RequireAbsolutePath(base); }

void CMyPropertyPage3::OnBrowse() {
  // A cancelled chooser returns no value and leaves the base untouched. Setting the text fires
  // textChanged, so the answers follow the browsed folder.
  if (auto folder = gui::Ui().ChooseFolder(this, "Select a directory", base->text())) base->setText(*folder);
}

CMyPropertyPage4::CMyPropertyPage4(const DomainAnswers& answers, std::string connect, QWidget* parent)
    : CWizardPage(PageCaption(4), parent), answers_(answers), connect_(std::move(connect)) {
  AddAnimation(MailFlightFrames());
  AddText("Press Finish to add this domain.");
  auto* form = new QFormLayout;
  name = new QLabel(this);
  ip = new QLabel(this);
  dir = new QLabel(this);
  form->addRow("Domain Name:", name);
  form->addRow("Domain IP:", ip);
  form->addRow("MailBox Dir:", dir);
  Layout().addLayout(form);
}

// The labels are refreshed on every activation, because the user can go back and change pages 2
// and 3 after this page was built.
void CMyPropertyPage4::OnSetActive() {
  name->setText(QString::fromStdString(answers_.name));
  ip->setText(QString::fromStdString(answers_.ip));
  dir->setText(QString::fromStdString(answers_.dir));
  CWizardPage::OnSetActive();
}

// The wizard stays open until the console was told, then closes itself.
bool CMyPropertyPage4::OnWizardFinish() {
  OnKillActive();
  // A name or directory another domain has is refused before anything is made.
  try {
    // The check runs before anything is made, so a refusal or a database error leaves no
    // directory. On an exception the database's own text is shown first, then the generic rows
    // message.
    const DomainCheck check = CheckDomainAnswers(answers_, connect_);
    if (!check.Accepted()) {
      Exclaim(QString::fromStdString(check.Text()));
      return false;
    }
  } catch (const CDBException& e) {
    Exclaim(QString::fromStdString(e.m_strError));
    Exclaim(kRowsErrorText);
    return false;
  }
  // The directory is made before the rows. An existing directory or a missing parent fails here,
  // because only one level is made.
  if (!MakeMailboxDirectory(answers_.dir)) {
    Exclaim("Error creating the directory. Please check your setting(s) and try again.");
    return false;
  }
  // If AddDomainToDatabase throws, `added` keeps its default value, and the id test below treats
  // that as a failure.
  AddedDomain added;
  try {
    added = AddDomainToDatabase(answers_, connect_);
  } catch (const CDBException& e) {
    Exclaim(QString::fromStdString(e.m_strError));
  }
  if (added.id == 0) {
    // Nothing of this run stays, so Finish can be pressed again.
    RemoveMailboxDirectory(answers_.dir);
    // A refused check shows its own text. An accepted check with id 0, meaning a database error or
    // nothing written, shows the generic rows message.
    Exclaim(added.check.Accepted() ? QString(kRowsErrorText) : QString::fromStdString(added.check.Text()));
    return false;
  }
  auto* sheet = qobject_cast<CWizardSheet*>(wizard());
  // Disabling the buttons keeps Finish and Cancel from being pressed while the delayed notice is
  // pending.
  if (sheet) sheet->EnableButtons(false);
  gui::SingleShot(gui::CurrentDurations().consoleNotifyDelay, this, gui::Guarded([this] { NotifyAndClose(); }));
  // Returning false keeps the sheet open. NotifyAndClose ends it once the delay has passed.
  return false;
}

void CMyPropertyPage4::NotifyAndClose() {
  // Only a failed post is reported. A console that is not running is not treated as an error.
  if (NotifyConsoleDomainAdded() == ConsoleNotice::PostFailed) {
    Exclaim("Couldn't Update Domain list in Vyn Server Admin. You will have to manually shut it down and restart it "
            "to see your new Domain");
  }
  // The sheet ends as accepted even when the post failed, because the domain was already added.
  if (auto* sheet = qobject_cast<CWizardSheet*>(wizard())) sheet->EndWizard(QDialog::Accepted);
}

}  // namespace ostrane::tools
