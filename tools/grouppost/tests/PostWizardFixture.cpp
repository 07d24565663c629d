/*
 * Gives the wizard tests their setup. One helper group writes domain, account, group and
 * membership rows with SQL; each step depends on the rows the earlier ones made. PostThroughWizard
 * clicks through the three pages as a user would, checking each caption. WaitClosed then spins the
 * event loop so the worker's queued result can close the wizard. ScopedTimeZone pins local time
 * for the date lines.
 */
#include "tools/grouppost/tests/PostWizardFixture.h"

#include "records/SqlText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

namespace ostrane::tools::testsupport {

// reload_ is declared before zone_, so it is destroyed after zone_ has restored TZ; its tzset then
// reloads the old zone. The constructor's tzset runs after zone_ has set the new one.
ScopedTimeZone::ScopedTimeZone(const char* zone) : zone_("TZ", zone) { ::tzset(); }
ScopedTimeZone::Reload::~Reload() { ::tzset(); }

void AddDomain(const testing::TestDatabase& db, const std::string& name, const std::filesystem::path& dir) {
  // An empty dir makes no directory and stores an empty Dir, so the domain's members have no
  // mailbox.
  if (!dir.empty()) std::filesystem::create_directories(dir);
  db.RunScript(FormatFilter("INSERT INTO Domain (Name, IP, Dir, EmailLimit) VALUES ('%s', '127.0.0.2', '%s', 0);",
                            name, dir.string()));
}

void AddAccount(const testing::TestDatabase& db, const std::string& user, const std::string& domain) {
  // Both statements run in one script, so last_insert_rowid() is the ID of the user just inserted,
  // which links that user to the domain.
  db.RunScript(FormatFilter("INSERT INTO Users (UserName, Password, Type) VALUES ('%s', 'secret', 0);\n", user) +
               FormatFilter("INSERT INTO DomainList (UserID, DomainID) "
                            "VALUES (last_insert_rowid(), (SELECT ID FROM Domain WHERE Name = '%s'));",
                            domain));
}

void AddGroup(const testing::TestDatabase& db, const std::string& group) {
  db.RunScript(FormatFilter("INSERT INTO Groups (Name) VALUES ('%s');", group));
}

void AddMember(const testing::TestDatabase& db, const std::string& user, const std::string& group,
               const std::string& domain) {
  // The INSERT … SELECT matches the account only through its DomainList link. A user with no
  // account in that domain selects no rows and adds no member.
  db.RunScript(FormatFilter(
      "INSERT INTO GroupList (UserID, GroupID, DomainID) "
      "SELECT Users.ID, (SELECT ID FROM Groups WHERE Name = '%s'), Domain.ID "
      "FROM Users JOIN DomainList ON DomainList.UserID = Users.ID JOIN Domain ON Domain.ID = DomainList.DomainID "
      "WHERE Users.UserName = '%s' AND Domain.Name = '%s';",
      group, user, domain));
}

void PostThroughWizard(CPostSheet& sheet, const QString& group, const QString& subject, const QString& body) {
  EXPECT_EQ(sheet.windowTitle(), "Post Wizard (Page 1 of 3)");
  sheet.ClickNext();
  EXPECT_EQ(sheet.windowTitle(), "Post Wizard (Page 2 of 3)");
  const int index = sheet.data->group->findText(group);
  // When the group is missing, findText returns -1, and setCurrentIndex(-1) leaves nothing
  // selected.
  EXPECT_GE(index, 0) << group.toStdString();
  sheet.data->group->setCurrentIndex(index);
  sheet.data->subject->setText(subject);
  sheet.data->body->setPlainText(body);
  sheet.ClickNext();
  EXPECT_EQ(sheet.windowTitle(), "Post Wizard (Page 3 of 3)");
  sheet.ClickFinish();
}

bool WaitClosed(const CPostSheet& sheet) {
  // qWaitFor processes events while it waits, which lets the queued OnPosted run. It returns false
  // after 10 seconds.
  return QTest::qWaitFor([&] { return !sheet.isVisible(); }, 10000);
}

}  // namespace ostrane::tools::testsupport
