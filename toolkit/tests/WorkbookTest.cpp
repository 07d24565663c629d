#include "toolkit/controlbars/KitControlBar.h"
#include "toolkit/mdi/KitWorkbook.h"
#include "toolkit/mdi/KitWorkbookClient.h"
#include "toolkit/mdi/KitWorksheet.h"
#include "toolkit/mdi/WorkbookTabs.h"

#include "platform/gui/SystemColors.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMdiArea>
#include <QPointer>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace ostrane::toolkit {
namespace {

TEST(KitWorkbookTabs, WidthIsTheStripSharedByTheVisibleWorksheetsAtMostNinety) {
  const struct {
    int areaWidth, visible, width;
  } cases[] = {
      {395, 4, 90},   // 400 / 4 = 100, capped
      {235, 4, 60},   // 240 / 4
      {235, 3, 80},   // one of them hidden
      {395, 0, 100},  // none: the width before the first, and no division
      {-5, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TabWidth(c.areaWidth, c.visible), c.width) << c.areaWidth << "/" << c.visible;
}

TEST(KitWorkbookTabs, OutlineAndContentOfAnActiveAndAnInactiveTab) {
  const TabPolygon inactive = TabOutline(1, 90, 0, 100, false);
  const TabPolygon expectedInactive = {{{90, 104}, {90, 125}, {92, 127}, {178, 127}, {180, 125}, {180, 104}, {90, 104}}};
  EXPECT_EQ(inactive, expectedInactive);
  const TabPolygon active = TabOutline(1, 90, 0, 100, true);
  const TabPolygon expectedActive = {{{88, 104}, {88, 125}, {90, 129}, {180, 129}, {182, 125}, {182, 104}, {88, 104}}};
  EXPECT_EQ(active, expectedActive);
  EXPECT_EQ(TabOutline(0, 60, 7, 0, false)[0], (TabPoint{7, 4})) << "the area's left edge is the strip's start";

  const TabContent withIcon = TabContentOf(inactive, true);
  EXPECT_EQ(withIcon.icon, (TabPoint{91, 108}));
  EXPECT_EQ(withIcon.labelLeft, 91 + 16 + 3);
  EXPECT_EQ(withIcon.labelRight, 178);
  EXPECT_EQ(TabContentOf(inactive, false).labelLeft, 94);
}

TEST(KitWorkbookTabs, LabelsAreCutFromTheEndAndEndInThreePoints) {
  const auto tenPerCharacter = [](const std::u32string& text) { return static_cast<int>(text.size()) * 10; };
  const struct {
    std::u32string label;
    int room;
    std::u32string shown;
  } cases[] = {
      {U"Letter", 60, U"Letter"},           // fits
      {U"Letters!", 60, U"Let..."},         // cut until it fits
      {U"Quarterly report", 100, U"Quarter..."},
      {U"abc", 10, U"abc"},                 // under 4 characters: never cut
      {U"abcd", 10, U"a..."},               // no room: one character and the points at least
      {U"Straße", 50, U"St..."},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenLabel(c.label, c.room, tenPerCharacter), c.shown) << c.room;
}

// A shown workbook in workbook mode whose document area is `areaWidth` wide.
class KitWorkbookTest : public ::testing::Test {
 protected:
  void Open(int areaWidth) {
    book_ = std::make_unique<KitWorkbook>();
    book_->SetFrameTitle(QStringLiteral("Book"));
    book_->move(40, 40);
    book_->resize(areaWidth + 40, 400);
    book_->SetWorkbookMode(true);
    book_->show();
    book_->activateWindow();
    (void)QTest::qWaitForWindowActive(book_.get());
    Settle();
    book_->resize(book_->width() + areaWidth - Viewport()->width(), book_->height());
    Settle();
    ASSERT_EQ(Viewport()->width(), areaWidth);
  }
  KitWorksheet* Sheet(const QString& title) {
    auto* sheet = new KitWorksheet;
    sheet->setWidget(new QWidget);
    sheet->setWindowTitle(title);
    book_->MdiArea()->addSubWindow(sheet);
    sheet->resize(150, 100);
    sheet->show();
    return sheet;
  }
  QWidget* Viewport() const { return book_->MdiArea()->viewport(); }
  // A point `x` right of the document area's left edge and `y` below its bottom edge, in the strip.
  QPoint BelowArea(int x, int y) const {
    const QRect area = book_->AreaRect();
    return QPoint(area.left() + x, area.bottom() + 1 + y);
  }
  void Settle() {
    QApplication::processEvents();
    book_->RecalcLayout();
  }
  std::unique_ptr<KitWorkbook> book_;
};

TEST_F(KitWorkbookTest, WorksheetsJoinLeaveAndHiddenOnesGiveUpTheirTab) {
  Open(235);
  EXPECT_EQ(book_->TabWidth(), 100);
  std::vector<KitWorksheet*> sheets;
  for (const char* title : {"One", "Two", "Three", "Four"}) sheets.push_back(Sheet(QString::fromLatin1(title)));
  ASSERT_EQ(book_->Worksheets().size(), 4);
  EXPECT_EQ(book_->TabWidth(), 60);
  EXPECT_EQ(book_->IndexOf(sheets[3]), 3);

  book_->MdiArea()->setActiveSubWindow(sheets[0]);
  sheets[1]->hide();
  EXPECT_EQ(book_->TabWidth(), 80) << "only visible worksheets share the strip";
  EXPECT_TRUE(book_->TabPolygonOf(sheets[1]).isEmpty());
  EXPECT_EQ(book_->TabPolygonOf(sheets[2])[0], BelowArea(80, 4)) << "the tabs after a hidden one move one place left";
  EXPECT_EQ(book_->TabPolygonOf(sheets[3])[0], BelowArea(160, 4));
  sheets[1]->show();
  EXPECT_EQ(book_->TabWidth(), 60);

  delete sheets[1];
  ASSERT_EQ(book_->Worksheets().size(), 3);
  EXPECT_EQ(book_->IndexOf(sheets[2]), 1) << "renumbered";
  EXPECT_EQ(book_->TabWidth(), 80);

  // A wider area: the width follows it.
  book_->resize(book_->width() + 400, book_->height());
  Settle();
  EXPECT_EQ(book_->TabWidth(), 90);

  // Worksheets destroyed with the workbook do not reach back into it.
  book_.reset();
}

TEST_F(KitWorkbookTest, FourWorksheetsInA395PixelAreaAreNinetyWide) {
  Open(395);
  for (int i = 0; i < 4; ++i) Sheet(QStringLiteral("Sheet %1").arg(i));
  EXPECT_EQ(book_->TabWidth(), 90);
}

TEST_F(KitWorkbookTest, ClickingATabActivatesItsWorksheetAndTheReleaseClearsThePress) {
  Open(395);
  KitWorksheet* first = Sheet(QStringLiteral("First"));
  KitWorksheet* second = Sheet(QStringLiteral("Second"));
  book_->MdiArea()->setActiveSubWindow(first);
  QApplication::processEvents();
  ASSERT_EQ(book_->ActiveWorksheet(), first);
  EXPECT_EQ(book_->windowTitle(), QStringLiteral("Book - First"));

  const QPoint onSecond = book_->TabPolygonOf(second).boundingRect().center();
  QTest::mousePress(book_->TabStrip(), Qt::LeftButton, {}, onSecond);
  EXPECT_EQ(book_->PressedWorksheet(), second);
  EXPECT_EQ(book_->ActiveWorksheet(), second);
  QTest::mouseRelease(book_->TabStrip(), Qt::LeftButton, {}, onSecond);
  EXPECT_EQ(book_->PressedWorksheet(), nullptr);

  // Outside workbook mode the strip is gone and the area has no margin for it.
  book_->SetWorkbookMode(false);
  EXPECT_TRUE(book_->TabStrip()->isHidden());
  EXPECT_EQ(book_->Client()->Margins(), QMargins());
}

TEST_F(KitWorkbookTest, TheActiveTabIsDrawnOnTopAndCutLabelsHaveTheirTitleAsTip) {
  Open(395);
  KitWorksheet* left = Sheet(QStringLiteral("Left"));
  KitWorksheet* middle = Sheet(QStringLiteral("A rather long title for one tab"));
  Sheet(QStringLiteral("Right"));
  book_->MdiArea()->setActiveSubWindow(middle);
  QApplication::processEvents();
  const int w = book_->TabWidth();
  ASSERT_EQ(w, 90);

  const QImage picture = book_->TabStrip()->grab().toImage();
  const QRgb face = gui::GetSysColor(gui::COLOR_BTNFACE).rgb();
  const int y = 4 + 12;
  // The left tab's right edge (x = w) lies inside the active tab, which starts 2 further left.
  EXPECT_EQ(picture.pixel(BelowArea(w, y)), face) << "the active tab covers its neighbours' edges";
  // The right tab's left edge (x = 2w) lies inside the active tab, which ends 4 further right.
  EXPECT_EQ(picture.pixel(BelowArea(2 * w, y)), face);
  // Away from the active tab the left tab's lower edge shows.
  EXPECT_EQ(picture.pixel(BelowArea(10, 4 + 23)), gui::GetSysColor(gui::COLOR_WINDOWFRAME).rgb());

  EXPECT_TRUE(book_->LabelFits(left));
  EXPECT_FALSE(book_->LabelFits(middle));
  EXPECT_TRUE(book_->ShownLabel(middle).endsWith(QStringLiteral("...")));
  const QPoint onMiddle = book_->TabPolygonOf(middle).boundingRect().center();
  const QPoint onLeft = book_->TabPolygonOf(left).boundingRect().center();
  EXPECT_EQ(book_->ToolTipAt(onMiddle), QStringLiteral("A rather long title for one tab"));
  EXPECT_EQ(book_->ToolTipAt(onLeft), QString());
  QHelpEvent help(QEvent::ToolTip, onMiddle, book_->TabStrip()->mapToGlobal(onMiddle));
  QApplication::sendEvent(book_->TabStrip(), &help);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("A rather long title for one tab"));
  QToolTip::hideText();
}

TEST_F(KitWorkbookTest, TheAreaHasItsFrameAndTheActiveFirstTabShowsWhole) {
  Open(395);
  KitWorksheet* first = Sheet(QStringLiteral("First"));
  Sheet(QStringLiteral("Second"));
  book_->MdiArea()->setActiveSubWindow(first);
  QApplication::processEvents();
  const QImage picture = book_->TabStrip()->grab().toImage();
  const QRect area = book_->AreaRect();
  const auto colour = [](int index) { return gui::GetSysColor(index).rgb(); };

  // The active first tab starts 2 left of the area and lies whole in the strip: its white left edge shows.
  const QPolygon tab = book_->TabPolygonOf(first);
  EXPECT_EQ(tab[0].x(), area.left() - 2);
  EXPECT_GE(tab[0].x(), 0);
  EXPECT_EQ(picture.pixel(tab[0].x(), tab[0].y() + 10), colour(gui::COLOR_BTNHIGHLIGHT));

  // A sunken frame 5 pixels outside the area: on its left, top and right, and as the double line above the tabs.
  const int midY = area.center().y();
  const int midX = area.center().x();
  EXPECT_EQ(picture.pixel(area.left() - 5, midY), colour(gui::COLOR_BTNSHADOW));
  EXPECT_EQ(picture.pixel(area.left() - 4, midY), colour(gui::COLOR_3DDKSHADOW));
  EXPECT_EQ(picture.pixel(midX, area.top() - 5), colour(gui::COLOR_BTNSHADOW));
  EXPECT_EQ(picture.pixel(area.right() + 5, midY), colour(gui::COLOR_BTNHIGHLIGHT));
  const int beyondTabs = area.right() - 10;  // two tabs of 90 end well before it
  EXPECT_EQ(picture.pixel(beyondTabs, area.bottom() + 5), colour(gui::COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(picture.pixel(beyondTabs, area.bottom() + 4), colour(gui::COLOR_3DLIGHT));
  // The active tab lies in front of that line, the others behind it.
  EXPECT_EQ(picture.pixel(tab[0].x() + 20, area.bottom() + 5), colour(gui::COLOR_BTNFACE));
  EXPECT_EQ(picture.pixel(area.left() + 90 + 20, area.bottom() + 5), colour(gui::COLOR_BTNHIGHLIGHT));
}

TEST_F(KitWorkbookTest, ABarWindowIsAWorksheetWhoseTabFollowsItsBar) {
  Open(395);
  Sheet(QStringLiteral("Doc"));
  auto* bar = new KitControlBar;
  bar->CreateEx(book_.get(), CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC, KBS_MDI_CHILD_ALLOWED, 0xE801);
  bar->setWindowTitle(QStringLiteral("Tools"));
  bar->EnableDocking(CBRS_ALIGN_ANY);
  book_->EnableDocking(CBRS_ALIGN_ANY);
  book_->DockControlBarAt(bar, AFX_IDW_DOCKBAR_LEFT, 0, 0, 1.0f, 100);
  book_->MakeMDIChild(bar, -1, -1, CBRS_ALIGN_TOP);
  KitControlBarMDIChildWnd* child = book_->BarChildOf(bar);
  ASSERT_NE(qobject_cast<KitControlBarWorksheet*>(child), nullptr);
  EXPECT_EQ(book_->IndexOf(child), 1);
  EXPECT_FALSE(book_->TabPolygonOf(child).isEmpty());
  bar->ShowControlBar(false);
  EXPECT_TRUE(book_->TabPolygonOf(child).isEmpty());
  bar->ShowControlBar(true);
  EXPECT_FALSE(book_->TabPolygonOf(child).isEmpty());
}

}  // namespace
}  // namespace ostrane::toolkit
