/*
 * Tests Guarded, which wraps a slot so that an exception leaving it is reported through the
 * message-box interface instead of escaping the event loop. Three clicks throw a CDBException, a
 * std::runtime_error and an int. Each one is shown with the display name as caption: the database
 * error with an exclamation icon, the others with a stop icon. The slot keeps receiving clicks
 * throughout.
 */
#include "platform/gui/ScriptedUi.h"
#include "platform/gui/SlotGuard.h"
#include "records/DBException.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ostrane::gui {
namespace {

// Used to check that no real QMessageBox appeared, so that all reporting went through ScriptedUi.
bool AnyMessageBoxShown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) return true;
  }
  return false;
}

TEST(SlotGuard, AnExceptionLeavingASlotIsShownAndTheProgramGoesOn) {
  QApplication::setApplicationDisplayName("Vyn Server");
  ScriptedUi ui;
  ui.AnswerMessageBox(IDOK);
  ui.AnswerMessageBox(IDOK);
  ui.AnswerMessageBox(IDOK);

  int clicks = 0;
  QPushButton button("Save");
  QObject::connect(&button, &QPushButton::clicked, &button, Guarded([&] {
                     ++clicks;
                     if (clicks == 1) throw CDBException("[SQLite]no such table: Users (1)", "HY000", 1);
                     if (clicks == 2) throw std::runtime_error("the queue directory is missing");
                     throw 42;
                   }));
  button.click();
  button.click();
  button.click();

  EXPECT_EQ(clicks, 3);
  EXPECT_FALSE(AnyMessageBoxShown());
  ASSERT_EQ(ui.Calls().size(), 3u);
  EXPECT_EQ(ui.Calls()[0].text, "[SQLite]no such table: Users (1)");
  EXPECT_EQ(ui.Calls()[0].flags, MB_ICONEXCLAMATION);
  EXPECT_EQ(ui.Calls()[0].caption, "Vyn Server");
  EXPECT_EQ(ui.Calls()[1].text, "the queue directory is missing");
  EXPECT_EQ(ui.Calls()[1].flags, MB_ICONSTOP);
  // A thrown int carries no text, so only its icon is checked.
  EXPECT_EQ(ui.Calls()[2].flags, MB_ICONSTOP);
}

TEST(SlotGuard, PassesTheSignalsArguments) {
  QPushButton button("Check");
  button.setCheckable(true);
  bool seen = false;
  QObject::connect(&button, &QPushButton::toggled, &button, Guarded([&](bool on) { seen = on; }));
  button.click();
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace ostrane::gui
