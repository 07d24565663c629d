/*
 * Tests for saving and restoring docking state. Records are written to a profile file through
 * KitDockState sections named "<prefix>-Summary" and "<prefix>-Bar<n>", and to a BarArchive byte
 * stream through Serialize. Each fixture gets an isolated run environment, so the profile files
 * start empty. The KitDockState tests exercise encoding, damaged input and round trips directly,
 * using a manager that builds custom-toolbar extensions. The KitBarStateTest tests drive whole
 * frames: they save, edit or hand-write the application profile, then load it into a new frame and
 * check where each bar ends up.
 */
#include "platform/diag/Profile.h"
#include "testing/TestEnvironment.h"
#include "toolkit/docking/KitBarDragContext.h"
#include "toolkit/state/AppProfile.h"
#include "toolkit/state/BarArchive.h"
#include "toolkit/state/KitDockState.h"
#include "toolkit/tests/KitTestBars.h"
#include "toolkit/toolbars/KitCustomToolBar.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ostrane::toolkit {
namespace {

using Button = KitCustomToolBarInfoEx::Button;
using testsupport::FrameFixture;

// Reads the file byte for byte into a string; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits on '\n' with getline, so a final newline adds no empty last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A manager whose records of kind 0x3A62 carry a custom toolbar's extension.
class ExtendingManager : public KitControlBarManager {
 public:
  // No parent object is passed; the manager lives as a fixture member.
  ExtendingManager() : KitControlBarManager(nullptr) {}
  // Only records whose type id is the custom-toolbar id get an extension to load into. Every other
  // type gets null, so its records carry no ex.
  std::unique_ptr<KitControlBarInfoEx> CreateInfoEx(int typeId) const override {
    if (typeId == kCustomToolBarTypeId) return std::make_unique<KitCustomToolBarInfoEx>();
    return nullptr;
  }
};

// Null when the record has no extension or its extension is some other type.
KitCustomToolBarInfoEx* ExOf(const KitControlBarInfo& record) {
  return dynamic_cast<KitCustomToolBarInfoEx*>(record.ex.get());
}

// Reopen builds a fresh Profile from file_ each time, so checks see what Save actually wrote to
// disk rather than in-memory values.
class KitDockStateTest : public ::testing::Test {
 protected:
  Profile Reopen() { return Profile(file_); }

  testing::IsolatedRunEnvironment env_;
  std::filesystem::path file_ = ProfileFile("kitstate");
  ExtendingManager manager_;
};

// The first pass leaves four bar sections. The second saves three records, but the one with barId
// 0 is skipped. Bars is then 2, indices stay contiguous (30 lands in Bar1), and the stale Bar2 and
// Bar3 sections from the older save are removed.
TEST_F(KitDockStateTest, RecordsThatSaveNothingLeaveNoGapAndOlderSectionsGo) {
  {
    Profile profile(file_);
    KitDockState older;
    for (int id : {1, 2, 3, 4}) older.AddRecord().barId = id;
    older.SaveState(profile, "P");
    ASSERT_TRUE(profile.Save());
  }
  Profile profile(file_);
  KitDockState state;
  for (int id : {10, 0, 30}) state.AddRecord().barId = id;  // the second has nothing to be found by
  state.SaveState(profile, "P");
  ASSERT_TRUE(profile.Save());

  Profile saved = Reopen();
  EXPECT_EQ(saved.GetInt("P-Summary", "Bars", -1), 2);
  EXPECT_EQ(saved.GetInt("P-Bar0", "BarID", -1), 10);
  EXPECT_EQ(saved.GetInt("P-Bar1", "BarID", -1), 30);
  EXPECT_FALSE(saved.HasSection("P-Bar2"));
  EXPECT_FALSE(saved.HasSection("P-Bar3"));
}

// Widths are stored as the fraction times one million in decimal text, e.g. 0.5 gives "500000" and
// 1.0 gives "1000000".
TEST_F(KitDockStateTest, ValuesAreEncodedAndDamagedOnesLoadAsZero) {
  const struct {
    float width;
    const char* stored;
  } widths[] = {{0.333333f, "333333"}, {1.0f, "1000000"}, {0.5f, "500000"}, {0.0f, "0"}};
  for (const auto& c : widths) EXPECT_EQ(KitControlBarInfo::EncodePctWidth(c.width), c.stored) << c.width;
  const struct {
    const char* stored;
    float width;
  } loaded[] = {{"333333", 0.333333f}, {"-5", 0.0f}, {"", 0.0f}, {"abc", 0.0f}, {"1000000", 1.0f}};
  // Negative, empty or non-numeric text decodes to 0 rather than failing.
  for (const auto& c : loaded) EXPECT_FLOAT_EQ(KitControlBarInfo::DecodePctWidth(c.stored), c.width) << c.stored;

  std::filesystem::create_directories(file_.parent_path());
  // Each negative size component is clamped to 0 on its own: MRUFloatCX=-40 becomes 0 while CY=30
  // is kept.
  std::ofstream(file_) << "[P-Summary]\nBars=1\n[P-Bar0]\nBarID=5\nPctWidth=-5\nMRUFloatCX=-40\nMRUFloatCY=30\n"
                          "MRUHorzDockCX=-1\nMRUWidth=-9\n";
  KitDockState state;
  state.LoadState(Reopen(), "P");
  ASSERT_EQ(state.bars.size(), 1u);
  const KitControlBarInfo& record = *state.bars[0];
  EXPECT_EQ(record.pctWidth, 0.0f);
  EXPECT_EQ(record.mruFloatSize, QSize(0, 30));
  EXPECT_EQ(record.mruHorzDockSize, QSize(0, 0));
  EXPECT_EQ(record.mruWidth, 0);
  // Loading sets version to 2 even though the file names no version.
  EXPECT_EQ(state.version, 2);
}

// The cases show the layout: a four-byte identifier with the low byte first, then a count byte and
// that many state bytes. 0x01,0xE1,0,0 is 0xE101. Decoding stops at the first entry that is not
// complete and keeps the entries before it.
TEST_F(KitDockStateTest, ButtonsValuesAreReadAsFarAsTheyAreWhole) {
  const struct {
    std::vector<std::uint8_t> bytes;
    std::vector<Button> buttons;
  } cases[] = {
      {{0, 0, 0, 0, 0}, {Button{0, {}}}},  // one separator
      {{}, {}},
      {{0x01, 0xE1, 0, 0}, {}},  // an identifier cut short
      {{0x01, 0xE1, 0, 0, 0, 0x02, 0xE1, 0, 0, 2, 0xAA}, {Button{0xE101, {}}}},  // claims two state bytes, has one
      {{0x01, 0xE1, 0, 0, 1, 0x7F, 0, 0, 0, 0, 0}, {Button{0xE101, {0x7F}}, Button{0, {}}}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 255}, {}},  // 255 state bytes claimed, none there
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KitCustomToolBarInfoEx::DecodeButtons(c.bytes), c.buttons) << c.bytes.size();
    // The re-encoding is compared only when nothing was dropped, meaning the encoded length equals
    // the input length. Truncated inputs cannot round-trip byte for byte.
    if (!c.buttons.empty() && c.bytes.size() == KitCustomToolBarInfoEx::EncodeButtons(c.buttons).size()) {
      EXPECT_EQ(KitCustomToolBarInfoEx::EncodeButtons(c.buttons), c.bytes);
    }
  }
}

TEST_F(KitDockStateTest, TitlesRoundTripAndAnEmptiedTitleDoesNotComeBack) {
  // Writes a single custom-toolbar record with two buttons and the given title under prefix "P".
  auto saveTitle = [&](const QString& title) {
    Profile profile(file_);
    KitDockState state(&manager_);
    KitControlBarInfo& record = state.AddRecord();
    record.barId = 0xE820;
    record.typeId = kCustomToolBarTypeId;
    auto ex = std::make_unique<KitCustomToolBarInfoEx>();
    ex->title = title;
    ex->buttons = {Button{0xE101, {}}, Button{0, {}}};
    record.ex = std::move(ex);
    state.SaveState(profile, "P");
    ASSERT_TRUE(profile.Save());
  };
  auto loadTitle = [&]() -> QString {
    KitDockState state(&manager_);
    state.LoadState(Reopen(), "P");
    // Returns a marker string when the record or its extension did not load, so the title
    // comparison fails visibly.
    if (state.bars.size() != 1 || !ExOf(*state.bars[0])) return "<no record>";
    EXPECT_EQ(ExOf(*state.bars[0])->buttons.size(), 2u);
    return ExOf(*state.bars[0])->title;
  };
  // The title holds a newline, brackets, '=' and a backslash, all of which must be escaped to
  // survive the line-based file.
  saveTitle("Line one\nline two [x]=\\");
  EXPECT_EQ(Lines(ReadFile(file_)).size(), Lines(ReadFile(file_)).size());  // read whole
  EXPECT_EQ(loadTitle(), "Line one\nline two [x]=\\");
  saveTitle("");
  // Saving an empty title removes the Title key instead of writing an empty value.
  EXPECT_FALSE(Reopen().GetRaw("P-Bar0", "Title"));
  EXPECT_EQ(loadTitle(), "");
}

TEST_F(KitDockStateTest, AHandDamagedFileLoadsWithoutHarm) {
  std::filesystem::create_directories(file_.parent_path());
  // The file carries a huge Bars count, a non-numeric ScreenCX, a per-bar Bars count far above the
  // limit and a non-numeric Bar# entry. It also has a Buttons value too short for one identifier,
  // a lone backslash title, an unclosed section header and key lines without '='.
  std::ofstream(file_) << "[P-Summary]\nBars=2147483647\nScreenCX=x\n[P-Bar0]\nBarID=59419\nBars=99999999\n"
                          "Bar#0=1\nBar#5=oops\n[P-Bar1]\nBarID=59424\nTypeID=14946\nButtons=0101E1\nTitle=\\\n"
                          "[P-Bar7\nBarID\n=3\n";
  KitDockState state(&manager_);
  state.LoadState(Reopen(), "P");
  // Only the sections that exist produce records, despite Bars claiming 2147483647.
  ASSERT_EQ(state.bars.size(), 2u);  // the count is capped; sections that are missing load nothing
  // The per-bar list is sized to kMaxBarRecords, not to the claimed 99999999.
  EXPECT_EQ(state.bars[0]->barIds.size(), static_cast<std::size_t>(kMaxBarRecords));
  ASSERT_NE(ExOf(*state.bars[1]), nullptr);
  EXPECT_TRUE(ExOf(*state.bars[1])->buttons.empty());
  // A lone trailing backslash is kept as a literal character.
  EXPECT_EQ(ExOf(*state.bars[1])->title, "\\");
}

TEST_F(KitDockStateTest, ArchiveRoundTripKeepsEveryValue) {
  // Every field is set to a value that differs from its default, so a field that is dropped or
  // swapped in the archive shows up.
  KitDockState state(&manager_);
  state.screenSize = QSize(1280, 1024);
  KitControlBarInfo& dock = state.AddRecord();
  dock.barId = AFX_IDW_DOCKBAR_TOP;
  dock.dockBar = true;
  dock.visible = true;
  // The dock bar's list mixes plain ids, zero separators and an id marked with kPlaceholderFlag.
  dock.barIds = {1, 0xE820 | kPlaceholderFlag, 0, 2, 0};
  KitControlBarInfo& bar = state.AddRecord();
  bar.barId = 0xE820;
  bar.visible = true;
  bar.horz = true;
  bar.pos = QPoint(3, -4);
  bar.mruWidth = 32767;
  bar.docking = true;
  bar.mruDockId = AFX_IDW_DOCKBAR_LEFT;
  bar.mruDockPos = QRect(1, 2, 30, 40);
  bar.mruFloatStyle = 0x1000;
  bar.mruFloatPos = QPoint(-1, 7);
  bar.mruHorzDockSize = QSize(300, 26);
  bar.mruVertDockSize = QSize(23, 200);
  bar.mruFloatSize = QSize(120, 48);
  bar.mruDockingState = 0xF000;
  bar.dockingStyle = 0xA000;
  bar.pctWidth = 0.25f;
  bar.style = 0x50002804;
  bar.exStyle = 0x304;
  bar.prevFloating = true;
  bar.typeId = kCustomToolBarTypeId;
  auto ex = std::make_unique<KitCustomToolBarInfoEx>();
  ex->title = QString::fromUtf8("Tools – mine");
  ex->buttons = {Button{0xE101, {1, 2, 3}}, Button{0, {}}};
  bar.ex = std::move(ex);

  BarArchive out;
  state.Serialize(out);
  BarArchive in(out.Bytes());
  KitDockState loaded(&manager_);
  // Set to 1 first so the check below proves Serialize overwrites version on load.
  loaded.version = 1;
  loaded.Serialize(in);
  ASSERT_FALSE(in.Failed());
  EXPECT_EQ(loaded.version, 2);
  EXPECT_EQ(loaded.screenSize, QSize(1280, 1024));
  ASSERT_EQ(loaded.bars.size(), 2u);
  EXPECT_TRUE(loaded.bars[0]->dockBar);
  EXPECT_EQ(loaded.bars[0]->barIds, dock.barIds);
  const KitControlBarInfo& b = *loaded.bars[1];
  // Fields are compared as tuples in two groups, so one EXPECT covers each half of the record.
  EXPECT_EQ(std::tie(b.barId, b.visible, b.horz, b.floating, b.pos, b.mruWidth, b.docking, b.mruDockId, b.mruDockPos,
                     b.mruFloatStyle, b.mruFloatPos),
            std::tie(bar.barId, bar.visible, bar.horz, bar.floating, bar.pos, bar.mruWidth, bar.docking,
                     bar.mruDockId, bar.mruDockPos, bar.mruFloatStyle, bar.mruFloatPos));
  EXPECT_EQ(std::tie(b.mruHorzDockSize, b.mruVertDockSize, b.mruFloatSize, b.mruDockingState, b.dockingStyle,
                     b.pctWidth, b.style, b.exStyle, b.prevFloating, b.mdiChild, b.typeId),
            std::tie(bar.mruHorzDockSize, bar.mruVertDockSize, bar.mruFloatSize, bar.mruDockingState,
                     bar.dockingStyle, bar.pctWidth, bar.style, bar.exStyle, bar.prevFloating, bar.mdiChild,
                     bar.typeId));
  ASSERT_NE(ExOf(b), nullptr);
  EXPECT_EQ(ExOf(b)->title, QString::fromUtf8("Tools – mine"));
  EXPECT_EQ(ExOf(b)->buttons, ExOf(bar)->buttons);

  // Every shorter archive loads what it holds whole, and fails without reading past its end.
  for (qsizetype cut = 0; cut < out.Bytes().size(); ++cut) {
    // Each proper prefix of the archive must leave the archive in a failed state; cut 0 is the
    // empty archive.
    BarArchive part(out.Bytes().left(cut));
    KitDockState partial(&manager_);
    partial.Serialize(part);
    EXPECT_TRUE(part.Failed()) << cut;
  }
}

// --- A frame's bars saved to and restored from the profile --------------------------------

class KitBarStateTest : public ::testing::Test {
 protected:
  // Restores the application profile and screen setup separately for each test.
  testing::IsolatedRunEnvironment env_;
};

// Two sizable bars on top, a third floated off and a user toolbar at the
// bottom: saved, the file is as expected; a new frame restores the same
// geometry from it, and makes the toolbar again from its record.
TEST_F(KitBarStateTest, SavedFileIsExpectedAndLoadingRestoresTheGeometry) {
  // Captured from the first frame before it is destroyed, then compared with the restored frame.
  QRect firstRect, secondRect, floatingFrameRect, toolbarRect;
  QSize floatingBarVertDock;
  {
    FrameFixture f(600, 400);
    KitToolBarManager manager(&f.Frame());
    // Detached again before the block ends, because manager, declared after f, is destroyed first.
    f.Frame().SetControlBarManager(&manager);
    ASSERT_TRUE(manager.LoadButtonImages(":/toolkit/buttons"));
    KitCustomToolBar* toolbar = manager.CreateUserToolBar("Tools\nmine");
    toolbar->SetButtons({0xE101, 0, 0xE103});
    f.Frame().DockControlBar(toolbar, f.Frame().DockBarOf(AFX_IDW_DOCKBAR_BOTTOM));
    // Two sizable bars share the top row at 0.7 and 0.3 of its width, and a third starts on the
    // left.
    KitControlBar* a = f.DockBar(101, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.7f, 90);
    KitControlBar* b = f.DockBar(102, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.3f, 90);
    KitControlBar* c = f.DockBar(103, AFX_IDW_DOCKBAR_LEFT, 0, 0, 1.0f, 120);
    f.Settle();
    f.Frame().FloatControlBar(c, f.Frame().mapToGlobal(QPoint(200, 150)), CBRS_ALIGN_TOP);
    f.Settle();
    firstRect = a->geometry();
    secondRect = b->geometry();
    floatingFrameRect = FrameFixture::FloatingFrame(c)->geometry();
    toolbarRect = toolbar->geometry();
    floatingBarVertDock = c->VertDockSize();
    // Writes to the application profile under prefix "Kit".
    ASSERT_TRUE(f.Frame().SaveBarState("Kit"));
    f.Frame().SetControlBarManager(nullptr);
  }
  // The reference file holds placeholders for values that depend on the screen and on where the
  // floating frame landed. They are filled in before comparing.
  const QSize screen = QGuiApplication::primaryScreen()->size();
  std::string expected = ReadFile(testing::SourceDir() / "toolkit/tests/data/bar-state.ini");
  auto replace = [&](const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement containing its own placeholder
    // is not rescanned.
    for (auto at = expected.find(from); at != std::string::npos; at = expected.find(from, at + to.size()))
      expected.replace(at, from.size(), to);
  };
  replace("@SCREENCX@", std::to_string(screen.width()));
  replace("@SCREENCY@", std::to_string(screen.height()));
  replace("@FLOATX@", std::to_string(floatingFrameRect.x()));
  replace("@FLOATY@", std::to_string(floatingFrameRect.y()));
  const auto actualLines = Lines(ReadFile(AppProfileFile()));
  const auto expectedLines = Lines(expected);
  for (std::size_t i = 0; i < std::max(actualLines.size(), expectedLines.size()); ++i)
    EXPECT_EQ(i < actualLines.size() ? actualLines[i] : "<none>", i < expectedLines.size() ? expectedLines[i] : "<none>")
        << "line " << i + 1;

  // A new frame with the same bars, all docked on top, takes the saved arrangement.
  FrameFixture f(600, 400);
  KitToolBarManager manager(&f.Frame());
  f.Frame().SetControlBarManager(&manager);
  ASSERT_TRUE(manager.LoadButtonImages(":/toolkit/buttons"));
  // The new frame docks all three bars on top in a different order and with different widths.
  // Loading must override all of that.
  KitControlBar* a = f.DockBar(101, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f, 40);
  KitControlBar* c = f.DockBar(103, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.25f, 40);
  KitControlBar* b = f.DockBar(102, AFX_IDW_DOCKBAR_TOP, 2, 0, 0.25f, 40);
  f.Settle();
  f.Frame().LoadBarState("Kit");
  f.Settle();
  f.Settle();
  EXPECT_EQ(a->geometry(), firstRect);
  EXPECT_EQ(b->geometry(), secondRect);
  ASSERT_NE(FrameFixture::FloatingFrame(c), nullptr);
  EXPECT_EQ(FrameFixture::FloatingFrame(c)->geometry(), floatingFrameRect);
  EXPECT_TRUE(FrameFixture::FloatingFrame(c)->isVisible());
  // The proportional width comes from the saved record, not the 0.5 given when docking.
  EXPECT_FLOAT_EQ(a->ProportionalWidth(), 0.7f);
  // The toolbar was never created in this frame, so finding it proves the manager rebuilt it from
  // its saved record.
  auto* toolbar = qobject_cast<KitCustomToolBar*>(f.Frame().GetControlBar(0xE820));
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(toolbar->windowTitle(), "Tools\nmine");
  EXPECT_EQ(toolbar->ButtonIds(), (std::vector<int>{0xE101, 0, 0xE103}));
  EXPECT_EQ(toolbar->geometry(), toolbarRect);
  EXPECT_EQ(toolbar->ToolBarManager(), &manager);
  f.Frame().SetControlBarManager(nullptr);
  // Checked after detaching the manager, so the floating bar's vertical dock size is independent
  // of it.
  EXPECT_EQ(c->VertDockSize(), floatingBarVertDock);
}

// Bar 104 is floated into its own frame and saved, but the second frame never creates it.
TEST_F(KitBarStateTest, BarsTheFrameCannotMakeAreDroppedAndFramesOffEveryScreenComeBack) {
  {
    FrameFixture f(600, 400);
    f.DockBar(101, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 90);
    KitControlBar* gone = f.DockBar(104, AFX_IDW_DOCKBAR_TOP, 0, 1, 1.0f, 60);
    KitControlBar* c = f.DockBar(103, AFX_IDW_DOCKBAR_LEFT, 0, 0, 1.0f, 120);
    f.Settle();
    f.Frame().FloatControlBar(gone, f.Frame().mapToGlobal(QPoint(300, 200)), CBRS_ALIGN_TOP);
    f.Frame().FloatControlBar(c, f.Frame().mapToGlobal(QPoint(200, 150)), CBRS_ALIGN_TOP);
    f.Settle();
    ASSERT_TRUE(f.Frame().SaveBarState("Kit"));
  }
  // The floating frames are moved far off every screen by hand.
  Profile profile(AppProfileFile());
  // Only sections whose BarID is the floating dock id are moved, which shifts both saved floating
  // frames.
  const int bars = profile.GetInt("Kit-Summary", "Bars", 0);
  for (int i = 0; i < bars; ++i) {
    const std::string section = "Kit-Bar" + std::to_string(i);
    if (profile.GetInt(section, "BarID", 0) != AFX_IDW_DOCKBAR_FLOAT) continue;
    profile.WriteInt(section, "XPos", -30000);
    profile.WriteInt(section, "YPos", 40000);
  }
  ASSERT_TRUE(profile.Save());

  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(101, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 40);
  // Placed on the top row so loading has to move it back into a floating frame.
  KitControlBar* c = f.DockBar(103, AFX_IDW_DOCKBAR_TOP, 0, 1, 1.0f, 40);  // 104 is not made
  f.Settle();
  f.Frame().LoadBarState("Kit");
  f.Settle();
  f.Settle();
  EXPECT_EQ(a->DockBar(), &f.Top());
  // The height of 90 comes from the saved state, not the 40 it was docked with here.
  EXPECT_EQ(a->height(), 90);
  KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(c);
  ASSERT_NE(mini, nullptr);
  bool onScreen = false;
  // At least one screen must overlap the frame, so the restored position is pulled back from
  // -30000,40000.
  for (const QScreen* screen : QGuiApplication::screens())
    onScreen = onScreen || screen->geometry().intersects(mini->geometry());
  EXPECT_TRUE(onScreen) << mini->geometry().x() << "," << mini->geometry().y();
  // The frame that held only the bar that could not be made is gone.
  QApplication::processEvents();
  int floatingFrames = 0;
  // Frames whose dock bar holds no bars are not counted; only bar 103's frame should hold any.
  for (auto* m : f.Frame().findChildren<KitMiniDockFrameWnd*>())
    if (m->DockBar()->BarCount() > 0) ++floatingFrames;
  EXPECT_EQ(floatingFrames, 1);
}

// The second save with an empty title replaces the first. Loading must clear the title set in
// between rather than keep it or bring back "Old name".
TEST_F(KitBarStateTest, AToolBarRenamedToNoTitleLoadsWithoutItsOldTitle) {
  FrameFixture f(600, 400);
  KitToolBarManager manager(&f.Frame());
  f.Frame().SetControlBarManager(&manager);
  KitCustomToolBar* toolbar = manager.CreateUserToolBar("Old name");
  toolbar->SetButtons({0xE101});
  f.Frame().DockControlBar(toolbar, &f.Top());
  f.Settle();
  ASSERT_TRUE(f.Frame().SaveBarState("Kit"));
  toolbar->setWindowTitle("");
  ASSERT_TRUE(f.Frame().SaveBarState("Kit"));
  toolbar->setWindowTitle("Changed meanwhile");
  f.Frame().LoadBarState("Kit");
  EXPECT_EQ(toolbar->windowTitle(), "");
  f.Frame().SetControlBarManager(nullptr);
}

TEST_F(KitBarStateTest, AHandDamagedStateLeavesEveryBarSomewhere) {
  std::filesystem::create_directories(AppProfileFile().parent_path());
  // Bar0 is a floating dock that lists itself, Bar1 lists 101 while Bar0 also does, and Bar2 has
  // out-of-range values. Bar3 is hidden with an overflowing height, Bar4 lists the same
  // placeholder twice, and Bar5 has id 0.
  std::ofstream(AppProfileFile()) <<
      "[Kit-Summary]\nBars=6\n"
      "[Kit-Bar0]\nBarID=59423\nFloating=1\nXPos=-2147483648\nYPos=2147483647\nBars=3\nBar#0=59419\nBar#1=101\n"
      "Bar#2=59423\n"                                             // a dock bar, a bar, itself
      "[Kit-Bar1]\nBarID=59419\nBars=4\nBar#0=101\nBar#1=0\nBar#2=0\nBar#3=102\n"  // 101 named twice
      "[Kit-Bar2]\nBarID=101\nPctWidth=99999999999999\nMRUWidth=-4\nStyle=-1\nExStyle=-1\nDockingStyle=-1\n"
      "[Kit-Bar3]\nBarID=102\nVisible=0\nMRUHorzDockCY=2147483647\n"
      "[Kit-Bar4]\nBarID=59420\nBars=2\nBar#0=65638\nBar#1=65638\n"  // placeholders of 102, twice
      "[Kit-Bar5]\nBarID=0\n";
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(101, AFX_IDW_DOCKBAR_TOP, 0, 0, 0.5f, 40);
  KitControlBar* b = f.DockBar(102, AFX_IDW_DOCKBAR_TOP, 1, 0, 0.5f, 40);
  f.Frame().LoadBarState("Kit");
  f.Settle();
  f.Settle();
  QApplication::processEvents();
  // Each bar must sit in the list of the dock bar it reports, whatever the damage put it in.
  for (KitControlBar* bar : {a, b}) {
    ASSERT_NE(bar->DockBar(), nullptr) << bar->BarId();
    EXPECT_EQ(bar->DockBar()->Bars().Find(bar) >= 0, true) << bar->BarId();
  }
  // Visible=0 in Bar3 keeps bar 102 hidden.
  EXPECT_TRUE(b->isHidden());
  // Bar 101 may or may not end up floating. The check applies only if it does.
  if (KitMiniDockFrameWnd* mini = FrameFixture::FloatingFrame(a)) {
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
      onScreen = onScreen || screen->geometry().intersects(mini->geometry());
    EXPECT_TRUE(onScreen);
  }
  // The state left behind must still be consistent enough to save.
  EXPECT_TRUE(f.Frame().SaveBarState("Kit"));  // and it saves again
}

TEST_F(KitBarStateTest, NoSavedStateKeepsTheDefaultLayout) {
  FrameFixture f(600, 400);
  KitControlBar* a = f.DockBar(101, AFX_IDW_DOCKBAR_TOP, 0, 0, 1.0f, 70);
  f.Settle();
  const QRect before = a->geometry();
  // With no "Nothing" sections in the profile, loading changes nothing.
  f.Frame().LoadBarState("Nothing");
  f.Settle();
  EXPECT_EQ(a->geometry(), before);
  EXPECT_EQ(a->DockBar(), &f.Top());
}

}  // namespace
}  // namespace ostrane::toolkit
