/*
 * Tests owner-drawn buttons. A colour well picks through a non-native QColorDialog and reports to
 * its parent with its identifier. A button's virtual OnClicked is driven by the mouse and the
 * space bar. Bitmap buttons recolour their picture to the button face when the palette changes.
 * ScriptedUi answers modal dialogs in the order the answers were queued.
 */
#include "platform/gui/ScriptedUi.h"
#include "platform/gui/SystemColors.h"
#include "toolkit/controls/KitOwnerDrawButton.h"

#include <QApplication>
#include <QColorDialog>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ostrane::toolkit {
namespace {

// A parent that keeps what its well buttons tell it.
class WellParent : public QWidget {
 public:
  // Identifier, colour and count from the colorChanged signals seen so far.
  int id = 0;
  QColor color;
  int calls = 0;

  void Watch(KitWellButton& b) {
    QObject::connect(&b, &KitWellButton::colorChanged, this, [this](int i, QColor c) {
      id = i;
      color = c;
      ++calls;
    });
  }
};

// The first queued answer accepts a new colour and the second rejects. The first ChooseColor goes
// through the meta-object system, so it must be invokable by name.
TEST(KitOwnerDrawButton, TheDialogsColourReachesTheParentWithTheIdentifierCancelChangesNothing) {
  WellParent parent;
  auto* button = new KitWellButton(&parent);
  button->SetControlId(0x4711);
  button->SetColor(QColor(10, 20, 30));
  parent.Watch(*button);
  gui::ScriptedUi ui;
  ui.AnswerModal([](QDialog& d) {
    auto& dialog = dynamic_cast<QColorDialog&>(d);
    EXPECT_EQ(dialog.currentColor(), QColor(10, 20, 30));  // preset with the button's colour
    EXPECT_TRUE(dialog.testOption(QColorDialog::DontUseNativeDialog));
    dialog.setCurrentColor(QColor(200, 100, 50));
    dialog.accept();
  });
  ui.AnswerModal([](QDialog& d) {
    dynamic_cast<QColorDialog&>(d).setCurrentColor(Qt::red);
    d.reject();
  });
  QMetaObject::invokeMethod(button, "ChooseColor");
  EXPECT_EQ(parent.calls, 1);
  EXPECT_EQ(parent.id, 0x4711);
  EXPECT_EQ(parent.color, QColor(200, 100, 50));
  EXPECT_EQ(button->GetColor(), QColor(200, 100, 50));
  // The rejected dialog leaves the colour as it was and sends no signal, so calls stays 1.
  button->ChooseColor();
  EXPECT_EQ(parent.calls, 1);
  EXPECT_EQ(button->GetColor(), QColor(200, 100, 50));

  // A colour chosen elsewhere (a pop-up well, say) goes the same way.
  button->OnColorChosen(Qt::blue);
  // OnColorChosen emits the same signal without any dialog.
  EXPECT_EQ(parent.calls, 2);
  EXPECT_EQ(parent.color, QColor(Qt::blue));
}

// Counts clicks through the virtual click action.
class ClickCounter : public KitOwnerDrawButton {
 public:
  int clicks = 0;

 protected:
  void OnClicked() override { ++clicks; }
};

// One full click inside counts, and so does the space key. The press whose release is at (40,40),
// outside the 23x22 button, does not.
TEST(KitOwnerDrawButton, TheClickActionRunsOnAReleaseInsideAndOnTheSpaceBar) {
  ClickCounter button;
  button.resize(23, 22);
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 40));  // released outside: no click
  QTest::keyClick(&button, Qt::Key_Space);
  EXPECT_EQ(button.clicks, 2);
}

TEST(KitOwnerDrawButton, BitmapButtonsShowTheNewFaceColourAfterAPaletteChange) {
  // Both kinds are driven through the KitBitmapButton pointer type.
  const std::function<std::unique_ptr<KitBitmapButton>()> kinds[] = {
      [] { return std::make_unique<KitBitmapButton>(); },
      [] { return std::make_unique<KitMenuButton>(); },
  };
  for (const auto& make : kinds) {
    std::unique_ptr<KitBitmapButton> button = make();
    ASSERT_TRUE(button->LoadBitmap(QStringLiteral(":/toolkit/buttons.bmp")));
    EXPECT_FALSE(button->LoadBitmap(QStringLiteral(":/toolkit/missing.bmp")));  // the picture stays
    const QColor before = gui::SystemColors::Instance().Color(gui::COLOR_BTNFACE);
    // Pixel (0,0) of the loaded picture is shown in the system button face colour.
    EXPECT_EQ(button->Bitmap().toImage().pixelColor(0, 0), before);

    const QPalette saved = QApplication::palette();
    QPalette changed = saved;
    // Only the Active group's Button colour is changed, and the picture, the button's colour set
    // and its painted face at (2,2) must all follow it.
    changed.setColor(QPalette::Active, QPalette::Button, QColor(10, 200, 30));
    QApplication::setPalette(changed);
    QCoreApplication::processEvents();
    EXPECT_EQ(button->Bitmap().toImage().pixelColor(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(button->Colors().face, QColor(10, 200, 30));
    button->resize(40, 30);
    const QImage face = button->grab().toImage();
    EXPECT_EQ(face.pixelColor(2, 2), QColor(10, 200, 30));
    // Restoring the palette must bring the picture back, so each kind starts from the same
    // colours.
    QApplication::setPalette(saved);
    QCoreApplication::processEvents();
    EXPECT_EQ(button->Bitmap().toImage().pixelColor(0, 0), before);
  }
}

}  // namespace
}  // namespace ostrane::toolkit
