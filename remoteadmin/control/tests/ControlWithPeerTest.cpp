// The control's connection against a scripted peer on the admin port, for what
// dunmere never sends, and without any peer: refused connects and names that
// do not resolve. Every case runs in its own network namespace.

#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "remoteadmin/control/LinkStatusDlg.h"
#include "remoteadmin/control/tests/LinkSession.h"
#include "remoteadmin/control/tests/ScriptedAdminPeer.h"
#include "testing/TestEnvironment.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/mount.h>
#include <thread>

namespace ostrane::falkrin::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ControlWithPeerTest : public ::testing::Test {
 protected:
  ControlWithPeerTest() {
    durations_.linkStepPause = 1ms;
    durations_.linkConnectedPause = 1ms;
    durations_.linkQuitPause = 1ms;
  }

  // The test's own name table: "admin.test" is this host, nothing else
  // resolves, and no name server is asked.
  void UseOwnNames() {
    auto hosts = env_.root() / "hosts";
    std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.1 admin.test\n";
    auto nsswitch = env_.root() / "nsswitch.conf";
    std::ofstream(nsswitch) << "hosts: files\n";
    ASSERT_EQ(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << "needs the test's mount namespace";
    ASSERT_EQ(::mount(nsswitch.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr), 0);
  }

  void ExpectBox(std::size_t index, const QString& caption, const QString& text, unsigned flags) {
    ASSERT_GT(ui_.Calls().size(), index);
    EXPECT_EQ(ui_.Calls()[index].caption, caption);
    EXPECT_EQ(ui_.Calls()[index].text, text);
    EXPECT_EQ(ui_.Calls()[index].flags, flags);
  }

  ostrane::testing::IsolatedRunEnvironment env_;
  gui::ScriptedUi ui_;
  gui::Durations durations_;
};

TEST_F(ControlWithPeerTest, SplitAndLfOnlyLinesAreAssembledBeforeTheyAreHandled) {
  UseOwnNames();
  std::atomic<bool> passBeforeCr = true;
  ScriptedAdminPeer peer([&](PeerConnection& c) {
    c.Send("+ peer.test Admin");
    std::this_thread::sleep_for(50ms);
    c.Send(" Server Ready.\r");
    std::this_thread::sleep_for(50ms);
    c.Send("\n");
    c.ReadLine();  // USER
    c.Send("+ User identified. Please enter PASS\n");
    passBeforeCr = c.ReadLine(300ms) != "<none>";
    c.Send("\r\n+ Fu");
    c.ReadLine();  // PASS
    c.Send("ll Admin Server Secured.... ready to proceed.\r\n");
    c.WaitForClose();
  });
  ASSERT_TRUE(peer.Listening());
  gui::ScopedDurations waits(durations_);
  LinkSession session("admin", "secret", "admin.test");
  ASSERT_TRUE(session.WaitForSheet());
  EXPECT_TRUE(session.Sheet().fullAdministrator);
  session.Link().SendQuit();
  ASSERT_TRUE(session.WaitForEnd());
  EXPECT_EQ(session.DoneCount(), 1);
  EXPECT_FALSE(passBeforeCr);
  EXPECT_THAT(peer.Received(), ElementsAre("USER admin", "PASS secret", "QUIT"));
}

TEST_F(ControlWithPeerTest, AnIdleTimeOutFirstEndsTheLinkWithItsBox) {
  ScriptedAdminPeer peer([](PeerConnection& c) {
    c.Send("+OK Idle Time Out\r\n+ Reset complete.\r\n");
    c.WaitForClose();
  });
  ui_.AnswerMessageBox(gui::IDOK);
  gui::ScopedDurations waits(durations_);
  LinkSession session("admin", "secret");
  ASSERT_TRUE(session.WaitForEnd());
  EXPECT_EQ(session.DoneCount(), 1);
  EXPECT_EQ(session.Sheet().opened, 0);
  EXPECT_EQ(session.Socket().StatusWindow(), nullptr);
  ExpectBox(0, "Server Timed out!",
            "Remote Server has timed out connection. You can only be inactive for approximately 2 minutes before it "
            "shuts down. Please log on again if you need to update more data.",
            gui::MB_ICONINFORMATION);
}

TEST_F(ControlWithPeerTest, AReplyLongerThanALineIsCutAndThePasswordKept) {
  const std::string password(1200, 'p');
  ScriptedAdminPeer peer([&](PeerConnection& c) {
    c.LogIn();
    c.ReadLine();  // GETINFO
    c.Send("+ 0 0 bob " + password + "\r\n+ " + std::string(2998, 'x') + "\r\n+ .\r\n");
    c.WaitForClose();
  });
  gui::ScopedDurations waits(durations_);
  LinkSession session("admin", "secret");
  ASSERT_TRUE(session.WaitForSheet());
  auto results = session.Command([](AdminLink& l) { return l.SendGetInfo("bob"); });
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(session.Link().Header().password, password);
  ASSERT_EQ(session.Link().ItemQueue().size(), 1u);
  EXPECT_EQ(session.Link().ItemQueue()[0], std::string(2045, 'x'));  // 2047 less the "+ "
  session.Link().SendQuit();
  EXPECT_TRUE(session.WaitForEnd());
}

TEST_F(ControlWithPeerTest, AServerThatClosesInTheMiddleOfACommandEndsTheLinkOnce) {
  ScriptedAdminPeer peer([](PeerConnection& c) {
    c.LogIn();
    c.ReadLine();  // LIST
    c.Send("+ 0 alice 0\r\n");
  });
  ui_.AnswerMessageBox(gui::IDOK);
  gui::ScopedDurations waits(durations_);
  LinkSession session("admin", "secret");
  ASSERT_TRUE(session.WaitForSheet());
  ASSERT_FALSE(session.Link().SendList().has_value());
  ASSERT_TRUE(session.WaitForEnd());
  EXPECT_EQ(session.DoneCount(), 1);
  EXPECT_THAT(session.Sheet().results, ElementsAre("account 0 alice 0"));
  EXPECT_EQ(session.Sheet().closed, 1);
  ExpectBox(0, "Connection Closed",
            "Remote Server has closed the connection. Please log on again if you need to update more data.",
            gui::MB_ICONINFORMATION);
}

TEST_F(ControlWithPeerTest, AReplyThatNeverComesEndsTheLinkAfterTheTimeOut) {
  std::atomic<bool> closedByControl = false;
  ScriptedAdminPeer peer([&](PeerConnection& c) {
    c.LogIn();
    c.ReadLine();  // INFO
    closedByControl = c.WaitForClose();
  });
  ui_.AnswerMessageBox(gui::IDOK);
  durations_.linkReplyTimeout = 300ms;
  gui::ScopedDurations waits(durations_);
  LinkSession session("admin", "secret");
  ASSERT_TRUE(session.WaitForSheet());
  ASSERT_FALSE(session.Link().SendInfo().has_value());
  ASSERT_TRUE(session.WaitForEnd());
  EXPECT_EQ(session.DoneCount(), 1);
  EXPECT_EQ(session.Sheet().closed, 1);
  ExpectBox(0, "Server Not Responding",
            "Remote Server did not answer in time. Please log on again if you need to update more data.",
            gui::MB_ICONWARNING);
  EXPECT_TRUE(QTest::qWaitFor([&] { return closedByControl.load(); }, 5000));
}

TEST_F(ControlWithPeerTest, ARefusedConnectShowsItsErrorAndEndsOnce) {
  ui_.AnswerMessageBox(gui::IDOK);
  gui::ScopedDurations waits(durations_);
  LinkSession session("admin", "secret");
  ASSERT_TRUE(session.WaitForEnd());
  EXPECT_EQ(session.DoneCount(), 1);
  ExpectBox(0, "", "Error: Error while trying to connect. All negotiations failed. Error: 10061", gui::MB_OK);
  EXPECT_EQ(session.Socket().StatusWindow(), nullptr);
}

TEST_F(ControlWithPeerTest, ANameThatDoesNotResolveWaitsForCancelAndEndsOnce) {
  UseOwnNames();
  ui_.AnswerMessageBox(gui::IDOK);
  gui::ScopedDurations waits(durations_);
  LinkSession session("admin", "secret", "nowhere.test");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ui_.Calls().empty(); }, 10000));
  ExpectBox(0, "Error on Connect", "Error while trying to connect. Error: 11001", gui::MB_ICONWARNING);
  CLinkStatusDlg* status = session.Socket().StatusWindow();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Text(), "Connection Failure");
  QTest::qWait(50);
  EXPECT_EQ(session.DoneCount(), 0);

  QTest::keyClick(status, Qt::Key_Escape);
  ASSERT_TRUE(session.WaitForEnd());
  session.Link().CancelStatus();
  QTest::qWait(20);
  EXPECT_EQ(session.DoneCount(), 1);
  EXPECT_EQ(session.Socket().StatusWindow(), nullptr);
  EXPECT_EQ(ui_.Calls().size(), 1u);
}

TEST_F(ControlWithPeerTest, RefusedValuesNeverReachThePeer) {
  ScriptedAdminPeer peer([](PeerConnection& c) {
    c.LogIn();
    c.WaitForClose();
  });
  gui::ScopedDurations waits(durations_);
  LinkSession session("admin", "secret");
  ASSERT_TRUE(session.WaitForSheet());
  AdminLink& link = session.Link();
  EXPECT_TRUE(link.SendAddUser(std::string(122, 'u'), std::string(120, 'p'), false).has_value());  // 245 characters
  EXPECT_TRUE(link.SendEditUser("bob", "caf\xC3\xA9", false).has_value());
  link.ItemQueue() = {"", "Back on Monday", "/var/lib/ostrane/back.txt"};
  EXPECT_TRUE(link.SendAddAr("away").has_value());
  EXPECT_EQ(link.State(), LINK_IDLE);
  link.SendQuit();
  ASSERT_TRUE(session.WaitForEnd());
  EXPECT_THAT(peer.Received(), ElementsAre("USER admin", "PASS secret", "QUIT"));
}

// A seam whose message boxes run a nested event loop for a while, as a real
// modal box does, and record what the sheet had received when each opened.
class NestedLoopUi final : public gui::UiSeam {
 public:
  explicit NestedLoopUi(const SheetLog*& log) : log_(log), install_(*this) {}
  int MessageBox(QWidget*, const QString&, const QString& text, unsigned) override {
    texts.push_back(text);
    resultsWhenOpened.push_back(log_ ? log_->results.size() : 0);
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    resultsWhenClosed.push_back(log_ ? log_->results.size() : 0);
    return gui::IDOK;
  }
  void Beep(unsigned) override {}
  std::optional<QString> ChooseFile(QWidget*, const gui::FileRequest&) override { return std::nullopt; }
  std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString&) override { return std::nullopt; }
  int TrackPopupMenu(QMenu&, const QPoint&) override { return 0; }
  bool OpenUrl(const QString&) override { return false; }
  int RunModal(QDialog&) override { return gui::IDCANCEL; }

  std::vector<QString> texts;
  std::vector<std::size_t> resultsWhenOpened;
  std::vector<std::size_t> resultsWhenClosed;

 private:
  const SheetLog*& log_;
  gui::ScopedUi install_;
};

TEST_F(ControlWithPeerTest, RepliesThatArriveWhileABoxIsOpenAreHandledAfterItInOrder) {
  ScriptedAdminPeer peer([](PeerConnection& c) {
    c.LogIn();
    c.ReadLine();  // ADDUSER
    c.ReadLine();  // LIST
    c.Send("- Duplicate user. Within each domain a user MUST be unique.\r\n");
    std::this_thread::sleep_for(100ms);  // the box is open now
    c.Send("+ 0 alice 0\r\n+ 0 bob 1\r\n+ .\r\n");
    c.WaitForClose();
  });
  const SheetLog* log = nullptr;
  NestedLoopUi ui(log);
  gui::ScopedDurations waits(durations_);
  LinkSession session("admin", "secret");
  log = &session.Sheet();
  ASSERT_TRUE(session.WaitForSheet());
  ASSERT_FALSE(session.Link().SendAddUser("bob", "pw", false).has_value());
  ASSERT_FALSE(session.Link().SendList().has_value());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.Link().AwaitingReply(); }, 10000));
  ASSERT_EQ(ui.texts.size(), 1u);
  EXPECT_EQ(ui.resultsWhenOpened[0], 0u);
  EXPECT_EQ(ui.resultsWhenClosed[0], 0u);  // nothing was handled inside the box's loop
  EXPECT_THAT(session.Sheet().results, ElementsAre("account 0 alice 0", "account 0 bob 1"));
  EXPECT_EQ(session.Link().State(), LINK_IDLE);
  session.Link().SendQuit();
  EXPECT_TRUE(session.WaitForEnd());
}

}  // namespace
}  // namespace ostrane::falkrin::testing
