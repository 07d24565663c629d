/*
 * Tests the UI seam. While a ScriptedUi is alive, Ui() returns it. It records message boxes,
 * beeps, modal dialogs, pickers, popup menus and URL requests in call order, and answers each from
 * answers queued beforehand in the same order. A call with no fitting answer fails the running
 * test instead of waiting, and an answer still queued when ScriptedUi ends fails it too. The last
 * test drives the real QtUi message box by pressing its buttons from a zero-delay timer.
 */
#include "platform/gui/QtUi.h"
#include "platform/gui/ScriptedUi.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace ostrane::gui {
namespace {

// A small dialog whose OK button accepts only with a name filled in.
class NameDialog : public QDialog {
 public:
  // The line edit is named so a scripted answer can find it with findChild, and the OK button is
  // kept so a test can click it.
  NameDialog() {
    setWindowTitle("Name");
    auto* layout = new QVBoxLayout(this);
    name = new QLineEdit(this);
    name->setObjectName("name");
    layout->addWidget(name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // OK accepts only when a name is filled in; otherwise the dialog stays open, which the first
    // scripted click relies on.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
      if (!name->text().isEmpty()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ok = buttons->button(QDialogButtonBox::Ok);
  }
  QLineEdit* name;
  QPushButton* ok;
};

TEST(ScriptedUi, RecordsMessageBoxesAndAnswersInOrder) {
  ScriptedUi ui;
  // Answers are used in queue order: IDNO goes to AskYesNo, which turns it into false, and IDYES
  // goes to the MessageBox call.
  ui.AnswerMessageBox(IDNO);
  ui.AnswerMessageBox(IDYES);
  EXPECT_FALSE(AskYesNo(nullptr, "Delete the account?", "Users"));
  EXPECT_EQ(MessageBox(nullptr, "Purge?", "Event Log", MB_YESNO | MB_ICONQUESTION), IDYES);
  MessageBeep(MB_ICONEXCLAMATION);

  // AskYesNo is recorded as a message box with MB_YESNO | MB_ICONQUESTION, and the beep as a call
  // of its own kind, which makes three calls; MessageTexts lists only the two message boxes.
  ASSERT_EQ(ui.Calls().size(), 3u);
  EXPECT_EQ(ui.Calls()[0].caption, "Users");
  EXPECT_EQ(ui.Calls()[0].text, "Delete the account?");
  EXPECT_EQ(ui.Calls()[0].flags, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(ui.Calls()[1].caption, "Event Log");
  EXPECT_EQ(ui.Calls()[2].kind, UiCallKind::Beep);
  EXPECT_EQ(ui.Calls()[2].flags, MB_ICONEXCLAMATION);
  EXPECT_EQ(ui.MessageTexts(), QStringList({"Delete the account?", "Purge?"}));
}

TEST(ScriptedUi, FillsAndAcceptsAModalDialog) {
  ScriptedUi ui;
  // The callback runs while the dialog is shown, so it can click, check visibility and edit
  // fields; RunModal gives IDOK once the dialog accepts and IDCANCEL when it is rejected.
  ui.AnswerModal([](QDialog& dialog) {
    auto& names = static_cast<NameDialog&>(dialog);
    names.ok->click();  // refused: the name is empty
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QLineEdit*>("name")->setText("postmaster");
    names.ok->click();
  });
  ui.AnswerModal([](QDialog& dialog) { dialog.reject(); });

  NameDialog first;
  EXPECT_EQ(Ui().RunModal(first), IDOK);
  EXPECT_EQ(first.name->text(), "postmaster");
  NameDialog second;
  EXPECT_EQ(Ui().RunModal(second), IDCANCEL);
  ASSERT_EQ(ui.CallsOf(UiCallKind::Modal).size(), 2u);
  EXPECT_EQ(ui.Calls()[0].caption, "Name");
}

TEST(ScriptedUi, PickersMenusAndUrlsAreRecordedAndAnswered) {
  ScriptedUi ui;
  ui.AnswerFile(QString("/tmp/out.log"));
  ui.AnswerFolder(std::nullopt);
  ui.AnswerPopupMenu(2002);
  ui.AnswerOpenUrl(true);

  FileRequest save{false, "Save Log", "debug.log", "log", "Log Files (*.log)", "/tmp"};
  EXPECT_EQ(Ui().ChooseFile(nullptr, save), QString("/tmp/out.log"));
  EXPECT_EQ(Ui().ChooseFolder(nullptr, "Queue Directory", "/var"), std::nullopt);
  QMenu menu;
  AddMenuCommand(menu, 2001, "example.test");
  AddMenuCommand(menu, 2002, "example.org");
  EXPECT_EQ(Ui().TrackPopupMenu(menu, QPoint(10, 10)), 2002);
  EXPECT_TRUE(Ui().OpenUrl("https://ostrane.invalid/"));

  ASSERT_EQ(ui.Calls().size(), 4u);
  // A file request is recorded with its default name as text, and its filter, directory and
  // extension as items; a popup menu's items are its command texts.
  EXPECT_EQ(ui.Calls()[0].text, "debug.log");
  EXPECT_EQ(ui.Calls()[0].items, QStringList({"Log Files (*.log)", "/tmp", "log"}));
  EXPECT_EQ(ui.Calls()[2].items, QStringList({"example.test", "example.org"}));
  EXPECT_EQ(ui.Calls()[3].text, "https://ostrane.invalid/");
}

TEST(ScriptedUi, UnscriptedCallsFailTheTestInsteadOfWaiting) {
  // Each block must raise one non-fatal failure containing the given text; the unscripted MB_YESNO
  // box answers IDCANCEL and the MB_OK one IDOK, so the code under test carries on.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUi ui;
        EXPECT_EQ(MessageBox(nullptr, "Sure?", "Users", MB_YESNO), IDCANCEL);
      },
      "unscripted message box \"Users\": \"Sure?\"");
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUi ui;
        ui.AnswerFolder(QString("/x"));
        EXPECT_EQ(MessageBox(nullptr, "Sure?", "Users", MB_OK), IDOK);
        EXPECT_EQ(Ui().ChooseFolder(nullptr, "Folder", "/"), QString("/x"));  // the answer is kept
      },
      "next answer is for a folder picker");
  EXPECT_NONFATAL_FAILURE({ ScriptedUi ui; ui.AnswerMessageBox(IDOK); }, "was never asked for");
}

TEST(ScriptedUi, RestoresThePreviousSeam) {
  UiSeam* before = &Ui();
  {
    ScriptedUi ui;
    EXPECT_EQ(&Ui(), &ui);
  }
  EXPECT_EQ(&Ui(), before);
}

// The real seam: the buttons a flag set shows and the answer each one gives.
TEST(QtUi, MessageBoxButtonsGiveTheirAnswers) {
  struct Case {
    unsigned flags;
    QMessageBox::StandardButton press;
    int answer;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO},
      {MB_YESNOCANCEL, QMessageBox::Yes, IDYES},
      {MB_OKCANCEL | MB_ICONEXCLAMATION, QMessageBox::Cancel, IDCANCEL},
      {MB_OK | MB_ICONSTOP, QMessageBox::Ok, IDOK},
  };
  for (const Case& c : cases) {
    QString seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    // The timer is queued before MessageBox is called, so it fires inside the box's modal loop. It
    // finds the visible QMessageBox, notes its title and icon and presses the case's button, which
    // ends the loop.
    QTimer::singleShot(0, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        box->button(c.press)->click();
      }
    });
    QtUi real;
    EXPECT_EQ(real.MessageBox(nullptr, "Caption", "Text", c.flags), c.answer) << c.flags;
    EXPECT_EQ(seenTitle, "Caption");
    // Only the icon bits pick the icon: question, exclamation and stop map to Question, Warning
    // and Critical, and MB_YESNOCANCEL, which has no icon bits, shows NoIcon.
    const QMessageBox::Icon expectedIcon = (c.flags & MB_ICONMASK) == MB_ICONQUESTION      ? QMessageBox::Question
                                           : (c.flags & MB_ICONMASK) == MB_ICONEXCLAMATION ? QMessageBox::Warning
                                           : (c.flags & MB_ICONMASK) == MB_ICONSTOP        ? QMessageBox::Critical
                                                                                           : QMessageBox::NoIcon;
    EXPECT_EQ(seenIcon, expectedIcon);
  }
}

}  // namespace
}  // namespace ostrane::gui
