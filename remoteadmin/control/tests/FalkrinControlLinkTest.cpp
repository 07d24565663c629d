// The control inside falkrin.so with the test's seam and short waits: a
// double click logs in and the sheet opens against 127.0.0.1; one connection
// at a time; cancelling the login starts nothing; a control destroyed while
// connected sends QUIT and closes its sheet.

#include "platform/gui/Durations.h"
#include "platform/gui/ScriptedUi.h"
#include "remoteadmin/control/tests/FalkrinLibrary.h"
#include "remoteadmin/control/tests/ScriptedAdminPeer.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"
#include "remoteadmin/server/tests/support/ManagedServerCleanup.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrane::falkrin::testing {
namespace {

using gui::UiCallKind;

gui::Durations ShortWaits() {
  gui::Durations durations;
  durations.linkStepPause = std::chrono::milliseconds(1);
  durations.linkConnectedPause = std::chrono::milliseconds(1);
  durations.linkQuitPause = std::chrono::milliseconds(1);
  return durations;
}

// The visible top-level widget of the library whose class or object name is `name`.
QWidget* TopLevel(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if ((widget->objectName() == name || std::string(widget->metaObject()->className()) == name) &&
        widget->isVisible()) {
      return widget;
    }
  }
  return nullptr;
}

QWidget* Sheet() { return TopLevel("AdminSheet"); }
bool StatusWindowShown() { return TopLevel("ostrane::falkrin::CLinkStatusDlg") != nullptr; }

// A control created from the library, loaded with its defaults, its widget shown.
class HostedControl {
 public:
  HostedControl(const com::ControlLibrary& library, gui::UiSeam& ui, const gui::Durations& durations)
      : dispatch_(CreateControl(library)) {
    auto control = As<com::IControlWidget>(dispatch_, com::IID_IControlWidget);
    control->SetHost(&ui, &durations);
    As<com::IPersistPropertyBag>(dispatch_, com::IID_IPersistPropertyBag)->InitNew();
    control->CreateWidget(nullptr, &widget_);
    widget_->show();
  }
  void DoubleClick() { QTest::mouseDClick(widget_, Qt::LeftButton, {}, QPoint(10, 10)); }
  void Release() { dispatch_.Reset(); }

 private:
  com::ComPtr<com::IDispatch> dispatch_;
  QWidget* widget_ = nullptr;
};

std::function<void(QDialog&)> LogInAs(const QString& user, const QString& password) {
  return [=](QDialog& d) {
    d.findChild<QLineEdit*>("userName")->setText(user);
    d.findChild<QLineEdit*>("password")->setText(password);
    d.accept();
  };
}

class FalkrinControlLinkTest : public dunmere::testing::DunmereTest {
 protected:
  void TearDown() override { dunmere::testing::EndManagedServers(); }

  com::ControlLibrary library_{FalkrinLibraryPath()};
  gui::ScriptedUi ui_;
  gui::Durations durations_ = ShortWaits();
};

TEST_F(FalkrinControlLinkTest, ADoubleClickLogsInOneConnectionAtATime) {
  StartDunmere();
  ASSERT_TRUE(library_.Loaded()) << library_.Error();
  HostedControl control(library_, ui_, durations_);

  // Cancelled, the login starts nothing; the next double click asks again.
  ui_.AnswerModal([](QDialog& d) { d.reject(); });
  control.DoubleClick();
  QTest::qWait(50);
  EXPECT_FALSE(StatusWindowShown());
  EXPECT_EQ(Sheet(), nullptr);
  ASSERT_EQ(ui_.CallsOf(UiCallKind::Modal).size(), 1u);
  EXPECT_EQ(ui_.CallsOf(UiCallKind::Modal)[0].text, "ostrane::falkrin::CLoginDlg");

  // The address never set is 127.0.0.1, where dunmere listens.
  ui_.AnswerModal(LogInAs("postmaster", "lorvex"));
  control.DoubleClick();
  ASSERT_TRUE(QTest::qWaitFor([] { return Sheet() != nullptr; }, 10000));
  EXPECT_EQ(library_.CanUnloadNow(), com::S_FALSE);

  ui_.AnswerMessageBox(gui::IDOK);
  control.DoubleClick();
  auto boxes = ui_.CallsOf(UiCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Already running");
  EXPECT_EQ(boxes[0].text,
            "Connection thread already started for link to remote admin server. You can not spawn more than one to "
            "the same server.");
  EXPECT_EQ(boxes[0].flags, gui::MB_ICONINFORMATION);

  // Once the link has ended, a double click logs in again.
  Sheet()->close();
  ASSERT_TRUE(QTest::qWaitFor([] { return Sheet() == nullptr && !StatusWindowShown(); }, 10000));
  QTest::qWait(50);  // the link's done signal is queued
  ui_.AnswerModal(LogInAs("postmaster", "lorvex"));
  control.DoubleClick();
  ASSERT_TRUE(QTest::qWaitFor([] { return Sheet() != nullptr; }, 10000));
  EXPECT_EQ(ui_.CallsOf(UiCallKind::Modal).size(), 3u);
  EXPECT_EQ(ui_.CallsOf(UiCallKind::MessageBox).size(), 1u);
  Sheet()->close();
  ASSERT_TRUE(QTest::qWaitFor([] { return Sheet() == nullptr && !StatusWindowShown(); }, 10000));
}

TEST_F(FalkrinControlLinkTest, AControlDestroyedWhileConnectedSendsQuitAndClosesItsSheet) {
  ASSERT_TRUE(library_.Loaded()) << library_.Error();
  auto peer = std::make_unique<ScriptedAdminPeer>([](PeerConnection& c) {
    c.LogIn();
    for (std::string line = c.ReadLine(); line != "QUIT" && line != "<closed>" && line != "<none>";
         line = c.ReadLine()) {
      if (line == "INFO") c.Send("+OK\r\n");
    }
    c.WaitForClose();
  });
  ASSERT_TRUE(peer->Listening());
  {
    HostedControl control(library_, ui_, durations_);
    ui_.AnswerModal(LogInAs("postmaster", "lorvex"));
    control.DoubleClick();
    ASSERT_TRUE(QTest::qWaitFor([] { return Sheet() != nullptr; }, 10000));
    control.Release();
  }
  EXPECT_EQ(Sheet(), nullptr);
  EXPECT_FALSE(StatusWindowShown());
  QTest::qWait(50);  // nothing of the ended connection runs afterwards
  EXPECT_EQ(library_.CanUnloadNow(), com::S_OK);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        auto received = peer->Received();
        return std::find(received.begin(), received.end(), "QUIT") != received.end();
      },
      5000));
  peer.reset();  // the script ends with the closed connection
}

}  // namespace
}  // namespace ostrane::falkrin::testing
