// The control's connection against the real dunmere: logins, every command of
// the link with its rows checked in the database, and the real servers stopped
// and restarted.

#include "remoteadmin/control/tests/ControlWithDunmere.h"
#include "platform/ipc/Service.h"
#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/tests/support/LineClient.h"
#include "testing/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace ostrane::falkrin::testing {
namespace {

using ostrane::testing::IsListening;
using ostrane::testing::WaitUntil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(ControlWithDunmereTest, FullAndDomainAdministratorsLogIn) {
  Sql("INSERT INTO [Users] ([ID], [UserName], [Password], [RemoteAdmin]) VALUES (30, 'alice', 'wonder', 1);\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (30, 1);\n"
      "INSERT INTO [AdminList] ([UserID], [DomainID]) VALUES (30, 1);\n");
  struct Case {
    const char* user;
    const char* password;
    bool full;
  };
  for (const Case& c : {Case{"postmaster", "lorvex", true}, Case{"alice@example.test", "wonder", false}}) {
    SCOPED_TRACE(c.user);
    LinkSession session(c.user, c.password);
    ASSERT_NE(session.Socket().StatusWindow(), nullptr);
    ASSERT_TRUE(session.WaitForSheet());
    EXPECT_EQ(session.Sheet().fullAdministrator, c.full);
    EXPECT_EQ(session.Socket().StatusWindow(), nullptr);
    EXPECT_EQ(session.Link().State(), LINK_IDLE);
    EXPECT_THAT(session.Command([](AdminLink& l) { return l.SendDomain(); }), ElementsAre("domains example.test"));
    Quit(session);
    EXPECT_EQ(session.Sheet().closed, 1);
  }
  EXPECT_THAT(ui_.Calls(), IsEmpty());
}

TEST_F(ControlWithDunmereTest, AWrongPasswordEndsTheLink) {
  ui_.AnswerMessageBox(gui::IDOK);
  LinkSession session("postmaster", "wrong");
  ASSERT_TRUE(session.WaitForEnd(15000));  // the refusal comes after dunmere's pause
  EXPECT_EQ(session.DoneCount(), 1);
  EXPECT_EQ(session.Sheet().opened, 0);
  ASSERT_EQ(ui_.Calls().size(), 1u);
  EXPECT_EQ(ui_.Calls()[0].text, "Invalid Login. You will be disconnected");
  EXPECT_EQ(ui_.Calls()[0].caption, "Invalid Login");
  EXPECT_EQ(ui_.Calls()[0].flags, gui::MB_ICONWARNING);
  EXPECT_EQ(session.Socket().StatusWindow(), nullptr);
}

TEST_F(ControlWithDunmereTest, EveryCommandChangesItsRows) {
  auto session = FullAdministrator();
  LinkSession& s = *session;
  auto userRow = [&](const char* name) {
    return Value(std::string("SELECT [Type] || ' ' || [Password] || ' ' || [Disable] FROM [Users] WHERE [UserName] = '") +
                 name + "'");
  };

  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendAddUser("bob", "builder", false); }),
              ElementsAre("accepted LINK_ADDUSER: + User added successfully."));
  EXPECT_EQ(userRow("bob"), "0 builder 0");
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendEditUser("bob", "mason", true); }),
              ElementsAre("accepted LINK_EDITUSER: + User updated successfully."));
  EXPECT_EQ(userRow("bob"), "0 mason 1");
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendGetInfo("bob"); }), ElementsAre("ready 0 1 bob mason []"));

  s.Link().ItemQueue() = {"a@one.test", "b@two.test", "c@three.test"};
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendAddFwd("fwd", "pw", false); }),
              ElementsAre("accepted LINK_INSERTFWD: + Forward Addresses Updated"));
  const std::string forwards =
      "SELECT [EmailAddr] FROM [Forwards] WHERE [ID] = (SELECT [ID] FROM [Users] WHERE [UserName] = 'fwd') "
      "ORDER BY rowid";
  EXPECT_THAT(Rows(forwards), ElementsAre("c@three.test", "b@two.test", "a@one.test"));
  s.Link().ItemQueue() = {"d@four.test"};
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendEditFwd("fwd", "pw2", false); }),
              ElementsAre("accepted LINK_INSERTFWD: + Forward Addresses Updated"));
  EXPECT_THAT(Rows(forwards), ElementsAre("d@four.test"));
  EXPECT_EQ(userRow("fwd"), "1 pw2 0");

  // The text files are the domain's own: one elsewhere is refused.
  for (const char* file : {"away.txt", "back.txt"}) std::ofstream(db_.MailDir("example.test") / file) << "text\n";
  s.Link().ItemQueue() = {"Away", "I am away until Monday", "away.txt"};
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendAddAr("away"); }),
              ElementsAre("accepted LINK_INSERTAR: + AutoResponder Updated"));
  const std::string texts = "SELECT [Type] || '|' || [City] || '|' || [Address 1] || '|' || [Address 2] FROM [Users] "
                            "WHERE [UserName] = 'away'";
  EXPECT_EQ(Value(texts), "2|Away|I am away until Monday|away.txt");
  s.Link().ItemQueue() = {"Back", "Back on Monday", "back.txt"};
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendEditAr("away"); }),
              ElementsAre("accepted LINK_INSERTAR: + AutoResponder Updated"));
  EXPECT_EQ(Value(texts), "2|Back|Back on Monday|back.txt");
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendGetInfo("away"); }),
              ElementsAre("ready 2 0 away none [Back|Back on Monday|back.txt]"));

  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendList(); }),
              ElementsAre("account 0 postmaster 0", "account 0 root 0", "account 0 bob 1", "account 1 fwd 0",
                          "account 2 away 0"));
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendDelUser("bob"); }),
              ElementsAre("accepted LINK_DELUSER: + User deleted successfully."));
  EXPECT_EQ(userRow("bob"), "");

  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendNs("127.0.0.53"); }),
              ElementsAre("accepted LINK_NS: + Name Server changed"));
  EXPECT_EQ(Value("SELECT [NameServer] FROM [System]"), "127.0.0.53");
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendInfo(); }), ElementsAre("info 127.0.0.53|postmaster|0|0"));
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendChAdmin("chief", "secret"); }),
              ElementsAre("accepted LINK_CHADMIN: + Admin updated successfully."));
  EXPECT_EQ(Value("SELECT [Name] || ' ' || [Password] FROM [Admin]"), "chief secret");

  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendAddDomain("second.test", "127.0.0.2", "/var/mail/second"); }),
              ElementsAre("accepted LINK_ADDDOMAIN: + Domain added successfully."));
  EXPECT_EQ(Value("SELECT [IP] || ' ' || [Dir] FROM [Domain] WHERE [Name] = 'second.test'"),
            "127.0.0.2 /var/mail/second");
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendDomain(); }),
              ElementsAre("domains example.test|second.test"));

  Sql("INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('empty.test', '127.0.0.3', '/var/mail/empty');");
  EXPECT_THAT(s.Command([](AdminLink& l) { return l.SendDelDomain("empty.test"); }),
              ElementsAre("accepted LINK_DELDOMAIN: + Domain deleted successfully."));
  EXPECT_EQ(Value("SELECT count(*) FROM [Domain] WHERE [Name] = 'empty.test'"), "0");

  EXPECT_THAT(ui_.Calls(), IsEmpty());
  Quit(s);
}

TEST_F(ControlWithDunmereTest, RefusalsShowTheirBoxAndLeaveTheLinkIdle) {
  auto session = FullAdministrator();
  ui_.AnswerMessageBox(gui::IDOK);
  ui_.AnswerMessageBox(gui::IDOK);
  EXPECT_THAT(session->Command([](AdminLink& l) { return l.SendAddUser("postmaster", "x", false); }), IsEmpty());
  session->Link().ItemQueue() = {"a@one.test"};
  EXPECT_THAT(session->Command([](AdminLink& l) { return l.SendAddFwd("root", "x", false); }), IsEmpty());
  EXPECT_THAT(ui_.MessageTexts(),
              ElementsAre("Sorry, could not add user at this time. Server returned: - Duplicate user. Within each "
                          "domain a user MUST be unique.",
                          "Sorry, could not add the Forward. Server returned: - Duplicate user. Within each domain a "
                          "user MUST be unique."));
  EXPECT_EQ(session->Link().State(), LINK_IDLE);
  EXPECT_EQ(Value("SELECT count(*) FROM [Forwards]"), "0");
  Quit(*session);
}

TEST_F(ControlWithDunmereTest, StopAndRestartTheRealServers) {
  struct Case {
    const char* service;
    const char* executable;
    unsigned port;
    const char* display;
  };
  auto session = FullAdministrator();
  for (const Case& c : {Case{"CORVANE", "corvane", 25, "Corvane"}, Case{"SELLIVO", "sellivo", 110, "Sellivo"}}) {
    SCOPED_TRACE(c.service);
    ASSERT_NE(StartProgram(ostrane::testing::BinDir() / c.executable), 0);
    ASSERT_TRUE(WaitUntil([&] { return IsListening(c.port); }));
    EXPECT_THAT(session->Command([&](AdminLink& l) { return l.SendStop(c.service); }),
                ElementsAre(std::string("accepted LINK_STOP: + ") + c.display + " service has been shutdown...."));
    EXPECT_TRUE(WaitUntil([&] { return !IsListening(c.port); }));
    EXPECT_THAT(session->Command([&](AdminLink& l) { return l.SendRestart(c.service); }),
                ElementsAre(std::string("accepted LINK_RESTART: + ") + c.display + " restarted successfully."));
    EXPECT_TRUE(WaitUntil([&] { return IsListening(c.port); }));
  }
  Quit(*session);
}

}  // namespace
}  // namespace ostrane::falkrin::testing
