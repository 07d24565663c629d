// A profile damaged by hand (or by a program that wrote nonsense) must still
// give a usable window: every bar somewhere the user can reach it, the client
// area and the menu uncovered.

#include "platform/diag/Profile.h"
#include "testing/TestEnvironment.h"
#include "toolkit/frame/KitCaptionBar.h"
#include "toolkit/state/AppProfile.h"
#include "toolkit/tests/KitTestBars.h"
#include "toolkit/toolbars/KitCustomToolBar.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>

#include <gtest/gtest.h>

namespace ostrane::toolkit {
namespace {

using testsupport::FrameFixture;

constexpr int kLeftBar = 101;
constexpr int kBottomFirst = 102;
constexpr int kBottomSecond = 103;
constexpr int kFloating = 104;
constexpr int kToolBar = kFirstUserToolBarId;
// The least a bar offers the pointer along and across (the least share of a
// row, less its rounding), and the least the client area keeps.
constexpr int kReachable = kMinimumBarLength - 1;
constexpr int kClientKept = 19;

// One frame as a program makes it: a menu, its own caption, four sizable
// bars (one on the left, two sharing the bottom row, one floating) and the
// manager that makes the user toolbar its saved state names.
class DemoFrame {
 public:
  DemoFrame() : manager_(&f_.Frame()) {
    auto* menu = new QMenuBar;
    menu->addMenu(QStringLiteral("&File"));
    f_.Frame().SetMenuBar(menu);
    f_.Frame().EnableCustomCaption(1, false);
    f_.Frame().SetControlBarManager(&manager_);
    manager_.LoadButtonImages(QStringLiteral(":/toolkit/buttons"));
    f_.DockBar(kLeftBar, AFX_IDW_DOCKBAR_LEFT, 0, 0, 1.0f, 120);
    f_.DockBar(kBottomFirst, AFX_IDW_DOCKBAR_BOTTOM, 0, 0, 0.6f, 90);
    f_.DockBar(kBottomSecond, AFX_IDW_DOCKBAR_BOTTOM, 1, 0, 0.4f, 90);
    KitControlBar* floating = f_.DockBar(kFloating, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 60);
    f_.Settle();
    f_.Frame().FloatControlBar(floating, f_.Frame().mapToGlobal(QPoint(200, 150)), CBRS_ALIGN_TOP);
    f_.Settle();
  }
  ~DemoFrame() { f_.Frame().SetControlBarManager(nullptr); }

  void AddToolBar() {
    KitCustomToolBar* toolbar = manager_.CreateUserToolBar(QStringLiteral("Mine"));
    toolbar->SetButtons({0xE101, 0, 0xE103});
    f_.Frame().DockControlBar(toolbar, &f_.Top());
    f_.Settle();
  }
  void Load() {
    f_.Frame().LoadBarState(QStringLiteral("Kit"));
    for (int i = 0; i < 3; ++i) f_.Settle();
  }
  KitFrameWnd& Frame() { return f_.Frame(); }

 private:
  FrameFixture f_{600, 400};
  KitToolBarManager manager_;
};

struct Patch {
  int barId;  // the record whose section is changed
  const char* name;
  const char* value;
};

void ApplyPatches(const std::vector<Patch>& patches) {
  Profile profile(AppProfileFile());
  const int bars = profile.GetInt("Kit-Summary", "Bars", 0);
  for (const Patch& p : patches)
    for (int i = 0; i < bars; ++i) {
      const std::string section = "Kit-Bar" + std::to_string(i);
      if (profile.GetInt(section, "BarID", 0) == p.barId) profile.WriteString(section, p.name, p.value);
    }
  ASSERT_TRUE(profile.Save());
}

QRect InFrame(KitFrameWnd& frame, const QWidget* w) { return QRect(w->mapTo(&frame, QPoint(0, 0)), w->size()); }

// Usable: the client area keeps its least, every bar lies where the pointer
// reaches it (docked within the frame and off the client area, or floating in a
// frame no larger than the screens), the menu and caption lie uncovered.
void ExpectUsable(KitFrameWnd& frame) {
  const QRect client = frame.LayoutRect();
  EXPECT_GE(client.width(), kClientKept);
  EXPECT_GE(client.height(), kClientKept);

  const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
  for (int id : {kLeftBar, kBottomFirst, kBottomSecond, kFloating, kToolBar}) {
    SCOPED_TRACE(id);
    ControlBar* bar = frame.GetControlBar(id);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->DockBar(), nullptr) << "made but never placed";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GE(bar->width(), kReachable);
    EXPECT_GE(bar->height(), kReachable);
    if (KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(bar)) {
      EXPECT_TRUE(mini->isVisible());
      EXPECT_LE(mini->width(), screen.width());
      EXPECT_LE(mini->height(), screen.height());
    } else {
      const QRect r = InFrame(frame, bar);
      EXPECT_TRUE(frame.rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      EXPECT_FALSE(r.intersects(client));
    }
  }
  // The frame's own strips stay uncovered by anything it holds.
  for (QWidget* strip : std::initializer_list<QWidget*>{frame.MenuBar(), frame.Caption()}) {
    const QRect r = InFrame(frame, strip);
    for (QWidget* child : frame.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child == strip || child->isWindow() || !child->isVisible()) continue;
      EXPECT_FALSE(InFrame(frame, child).intersects(r)) << child->metaObject()->className();
    }
  }
}

TEST(KitDamagedProfileTest, EveryBarStaysReachableAndNothingCoversTheClientOrTheMenu) {
  const struct {
    const char* what;
    std::vector<Patch> patches;
  } cases[] = {
      {"no damage", {}},
      {"a row whose shares are all 0", {{kBottomFirst, "PctWidth", "0"}, {kBottomSecond, "PctWidth", "0"}}},
      {"a row whose shares are negative", {{kBottomFirst, "PctWidth", "-5"}, {kBottomSecond, "PctWidth", "-300000"}}},
      {"a share of 3", {{kBottomFirst, "PctWidth", "3000000"}}},
      {"a share beyond any float", {{kBottomSecond, "PctWidth", "99999999999999999999"}}},
      {"a left bar 5,000 wide", {{kLeftBar, "MRUVertDockCX", "5000"}}},
      {"a left bar 2^31-1 wide", {{kLeftBar, "MRUVertDockCX", "2147483647"}}},
      {"a bottom row 2^31-1 high", {{kBottomFirst, "MRUHorzDockCY", "2147483647"}}},
      {"a left bar 0 wide", {{kLeftBar, "MRUVertDockCX", "0"}}},
      {"a floating bar 2^31-1 wide and high", {{kFloating, "MRUFloatCX", "2147483647"},
                                               {kFloating, "MRUFloatCY", "2147483647"}}},
      {"a toolbar no dock bar names", {{AFX_IDW_DOCKBAR_TOP, "Bars", "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::IsolatedRunEnvironment env;
    {
      DemoFrame saved;
      saved.AddToolBar();
      ASSERT_TRUE(saved.Frame().SaveBarState(QStringLiteral("Kit")));
    }
    ApplyPatches(c.patches);

    DemoFrame restored;  // the toolbar comes from its record
    restored.Load();
    ExpectUsable(restored.Frame());
  }
}

}  // namespace
}  // namespace ostrane::toolkit
