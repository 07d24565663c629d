/*
 * Holds the group-posting wizard's three pages. Page 2 fills its group list from [Groups] once and
 * copies its fields into the PostAnswers it shares with page 3. Page 3's Finish reads the rows on
 * the GUI thread, so any database error box shows there. It then hands the members to a worker
 * thread and returns false, keeping the wizard open. When the worker is done, its result is queued
 * back to OnPosted on the GUI thread, which reports any failures and closes the wizard.
 */
#include "tools/grouppost/PostPages.h"

#include "platform/gui/Ui.h"
#include "platform/loop/Clock.h"
#include "records/DBException.h"
#include "records/Database.h"
#include "records/Groups.h"
#include "tools/common/WizardSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <utility>

namespace ostrane::tools {
namespace {

// PageCaption(2) gives "Post Wizard (Page 2 of 3)"; the fixture checks each page by this exact
// text.
QString PageCaption(int page) { return QString("Post Wizard (Page %1 of 3)").arg(page); }

// Every box these pages show uses OK with an exclamation icon; the tests check these flags.
void Exclaim(const QString& text) { gui::AfxMessageBox(text, gui::MB_OK | gui::MB_ICONEXCLAMATION); }

}  // namespace

CPostIntro::CPostIntro(QWidget* parent) : CWizardPage(PageCaption(1), parent) {
  AddText("This wizard puts one message into the mailbox of every member of a post group, in every domain. "
          "The members read it like any other mail.");
}

CPostData::CPostData(PostAnswers& answers, std::string connect, QWidget* parent)
    : CWizardPage(PageCaption(2), parent), answers_(answers), connect_(std::move(connect)) {
  AddText("Post Group:");
  // The list stays empty until OnSetActive first fills it.
  group = new QComboBox(this);
  Layout().addWidget(group);
  subject = AddEdit("Subject:", false);
  body = new QPlainTextEdit(this);
  body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Layout().addWidget(body);
}

void CPostData::OnSetActive() {
  // filled_ is set before the read, so a read that fails is not tried again on later visits, and
  // the list stays empty.
  if (!filled_) {
    filled_ = true;
    FillGroups();
  }
  CWizardPage::OnSetActive();
}

// Each name goes to the top of the list, so the list shows the rows in the
// reverse of the order read, the last row read selected.
void CPostData::FillGroups() {
  try {
    CDatabase database;
    database.OpenEx(connect_);
    CGroups groups(&database, {"Name"});
    groups.Open();
    // The loop runs until IsEOF; with no rows the list stays empty, and setCurrentIndex(0) then
    // selects nothing.
    for (; !groups.IsEOF(); groups.MoveNext()) group->insertItem(0, QString::fromStdString(groups.m_Name));
    groups.Close();
    group->setCurrentIndex(0);
  } catch (const CDBException& e) {
    // Clearing drops any names inserted before the failing row.
    group->clear();
    Exclaim(QString::fromStdString(e.m_strError));
  }
}

bool CPostData::OnWizardNext() {
  // No check is made: with nothing selected the group is "", which Finish then reports as not
  // found.
  answers_.group = group->currentText().toStdString();
  answers_.subject = subject->text().toStdString();
  answers_.body = body->toPlainText().toStdString();
  return true;
}

CPostFinish::CPostFinish(const PostAnswers& answers, std::string connect, LockWait wait, QWidget* parent)
    : CWizardPage(PageCaption(3), parent), answers_(answers), connect_(std::move(connect)), wait_(std::move(wait)) {
  AddText("Press Finish to post the message to every member of the group.");
  status = AddText("Posting the message...");
  busy = new QProgressBar(this);
  // A range of 0 to 0 makes the bar an endless busy indicator, not a percentage.
  busy->setRange(0, 0);
  Layout().addWidget(busy);
  // Both are shown only while the copies are being appended.
  status->hide();
  busy->hide();
}

CPostFinish::~CPostFinish() {
  // Joining here means the thread never outlives the members it uses.
  if (worker_.joinable()) worker_.join();
}

bool CPostFinish::OnWizardFinish() { return PostToGroup(); }

// True closes the wizard now; false keeps it: after a table that could not be
// read (Finish starts over), or while the copies are being appended.
bool CPostFinish::PostToGroup() {
  // A second Finish while the worker runs does nothing and keeps the wizard open.
  if (worker_.joinable()) return false;
  GroupPostRows rows;
  try {
    CDatabase database;
    database.OpenEx(connect_);
    rows = ReadGroupPostRows(database, answers_.group,
                             [] { Exclaim("Sorry.. can't requery the database for Group List"); });
  } catch (const CDBException& e) {
    Exclaim(QString::fromStdString(e.m_strError));
    // Returning false keeps page 3, so pressing Finish again reads every row anew.
    return false;
  }
  if (!rows.groupFound) {
    Exclaim("Sorry, could not find Group IP for Post Group! Message Not Sent.");
    // True closes the wizard after the box; nothing is written.
    return true;
  }
  // A group with no members closes the wizard with no box.
  if (rows.members.empty()) return true;

  // Disabling the buttons stops Back, Finish and Cancel from leaving the page while the worker
  // runs.
  if (auto* sheet = qobject_cast<CWizardSheet*>(wizard())) sheet->EnableButtons(false);
  status->show();
  busy->show();
  // The date is taken once, here, so every copy of one post carries the same date.
  const std::string date = GroupPostDate(Clock::Get().Time());
  // Everything the worker needs is captured by value, so it reads neither rows nor answers_ while
  // the GUI thread runs on.
  worker_ = std::thread([this, members = std::move(rows.members), subject = answers_.subject,
                         body = answers_.body, date, wait = wait_] {
    std::vector<MemberFailure> failures = PostToMembers(members, subject, body, date, wait);
    // The queued call runs OnPosted on the GUI thread that owns this page, never on the worker.
    QMetaObject::invokeMethod(this, [this, failures = std::move(failures)] { OnPosted(failures); },
                              Qt::QueuedConnection);
  });
  return false;
}

void CPostFinish::OnPosted(const std::vector<MemberFailure>& failures) {
  // The worker has already queued this call as its last step, so the join ends at once.
  worker_.join();
  status->hide();
  busy->hide();
  if (!failures.empty()) Exclaim(QString::fromStdString(DescribeFailures(failures)));
  // Closing as Accepted follows even when some members got no copy.
  if (auto* sheet = qobject_cast<CWizardSheet*>(wizard())) sheet->EndWizard(QDialog::Accepted);
}

}  // namespace ostrane::tools
