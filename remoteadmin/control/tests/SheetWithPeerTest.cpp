// The administration sheet against a scripted peer, for replies the real
// dunmere does not give: INFO fields longer than the old fixed fields, service
// requests refused, and an auto responder of fewer than three lines.

#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "remoteadmin/control/tests/ScriptedAdminPeer.h"
#include "remoteadmin/control/tests/SheetSession.h"

#include <QDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrane::falkrin::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

TEST(SheetWithPeer, LongInfoFieldsRefusedServicesAndAShortAutoResponderReply) {
  gui::Durations durations;
  // Each link pause is cut to 1 ms so the scripted exchange runs quickly; the ScopedDurations
  // below applies them for the rest of the test.
  durations.linkStepPause = 1ms;
  durations.linkConnectedPause = 1ms;
  durations.linkQuitPause = 1ms;
  gui::ScopedDurations waits(durations);
  gui::ScriptedUi ui;
  // The name server is 88 characters ("ns.", 80 letters and ".test") and the administrator is 70.
  // The sheet must show both whole.
  const std::string nameServer = "ns." + std::string(80, 'n') + ".test";
  const std::string administrator(70, 'a');

  // The script reads each expected command in turn and stops at the first one that differs, so a
  // client that sends commands in another order gets no further replies and the checks below fail.
  ScriptedAdminPeer peer([&](PeerConnection& c) {
    c.LogIn();
    if (c.ReadLine() != "INFO") return;
    c.Send("+ " + nameServer + " " + administrator + " 1 0\r\n");
    if (c.ReadLine() != "RESTART SELLIVO") return;
    c.Send("- Could not restart Mail Service.(Sellivo)\r\n");
    if (c.ReadLine() != "STOP CORVANE") return;
    c.Send("- Could not stop Mail Service.(Corvane)\r\n");
    // This second STOP CORVANE comes from the click made while a POP click is refused, and its
    // two-line reply reports success.
    if (c.ReadLine() != "STOP CORVANE") return;
    c.Send("+ Attempting to shutdown Corvane service....\r\n+ Corvane service has been shutdown....\r\n");
    if (c.ReadLine() != "DOMAIN") return;
    c.Send("+ Domains\r\n+ =======\r\n+ 0 example.test\r\n+ .\r\n");
    if (c.ReadLine() != "DOMAIN 0") return;
    c.Send("+ Domain \"example.test\" locked and ready.\r\n");
    if (c.ReadLine() != "LIST") return;
    c.Send("+ 2 away 0\r\n+ .\r\n");
    if (c.ReadLine() != "GETINFO away") return;
    // The auto responder reply holds only a subject line before the terminating ".", so the
    // introduction and message path must come out empty.
    c.Send("+ 2 0 away none\r\n+ Subject only\r\n+ .\r\n");
    // The connection stays open until the client closes it, so the QUIT sent when the sheet closes
    // is recorded.
    c.WaitForClose();
  });
  ASSERT_TRUE(peer.Listening());

  SheetSession s("admin", "secret");
  ASSERT_NE(s.WaitForSheet(), nullptr);
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(s.Text("nameServer").toStdString(), nameServer);
  EXPECT_EQ(s.Text("administrator").toStdString(), administrator);
  EXPECT_EQ(s.Text("esmtpService"), "Stop");

  // A refusal leaves the buttons and states as they were.
  for (const char* button : {"popService", "esmtpService"}) {
    // The OK answer is queued before the click that raises the refusal's message box.
    ui.AnswerMessageBox(gui::IDOK);
    ASSERT_TRUE(s.Click(button));
    ASSERT_TRUE(s.WaitIdle());
  }
  EXPECT_THAT(ui.MessageTexts(),
              ElementsAre("Sorry, could not start the service at this time. Server returned: - Could not restart Mail "
                          "Service.(Sellivo)",
                          "Sorry, could not stop the service at this time. Server returned: - Could not stop Mail "
                          "Service.(Corvane)"));
  EXPECT_EQ(s.Text("popService"), "Start");
  EXPECT_EQ(s.Text("popState"), "Not Started");
  EXPECT_EQ(s.Text("esmtpService"), "Stop");
  EXPECT_EQ(s.Text("esmtpState"), "Running...");

  // A click on the other service while STOP waits is refused, and the result still goes to ESMTP.
  ASSERT_TRUE(s.Click("esmtpService"));
  ui.AnswerMessageBox(gui::IDOK);
  ASSERT_TRUE(s.Click("popService"));
  EXPECT_EQ(ui.MessageTexts().back(), "Socket not available for output. Please try again");
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_EQ(s.Text("esmtpService"), "Start");
  EXPECT_EQ(s.Text("esmtpState"), "Not Started");

  // Page 1 holds the domain and user controls used from here on.
  s.Find<QTabWidget>("pages")->setCurrentIndex(1);
  ASSERT_TRUE(s.WaitIdle());
  s.ChooseDomain(0);
  ASSERT_TRUE(s.WaitIdle());
  ASSERT_TRUE(s.Click("listUsers"));
  ASSERT_TRUE(s.WaitIdle());
  EXPECT_THAT(s.Rows(), ElementsAre("away|No|3"));

  // The dialog handler is registered before the edit click opens the dialog. It rejects the
  // dialog, so nothing is sent back to the peer.
  ui.AnswerModal([](QDialog& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>("subject")->text(), "Subject only");
    EXPECT_EQ(d.findChild<QLineEdit*>("introduction")->text(), "");
    EXPECT_EQ(d.findChild<QLineEdit*>("messagePath")->text(), "");
    d.reject();
  });
  s.SelectRow("away");
  ASSERT_TRUE(s.Click("editUser"));
  // This waits up to 5000 ms for the queued dialog answer to be used.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui.PendingAnswers() == 0; }, 5000));

  s.Sheet()->close();
  ASSERT_TRUE(s.WaitForEnd());
  EXPECT_EQ(peer.Received().back(), "QUIT");
}

}  // namespace
}  // namespace ostrane::falkrin::testing
