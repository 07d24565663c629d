// The version-check wizard: its pages, and the version report of the programs
// copied into a directory of the test's own.

#include "platform/gui/ScriptedUi.h"
#include "testing/TestEnvironment.h"
#include "tools/common/AnimateCtrl.h"
#include "tools/common/tests/ToolTestSupport.h"
#include "tools/versioncheck/MyPropertySheet.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace ostrane::tools::nerrow {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::pair<QString, int>>;

// The text the tests expect each missing program's message box to show.
constexpr char kNoVersion[] =
    "Couldn't get the File Version Information. Please contact technical support as defined in the help file.";

class VersionWizardTest : public ::testing::Test {
 protected:
  // The sheet is shown at once so the animation plays and the last test can see Finish hide it.
  VersionWizardTest() { sheet.show(); }

  // Copies (not links: the wizard reads the directory it is given) of built programs.
  void Install(std::initializer_list<std::pair<fs::path, const char*>> programs) {
    // copy_file with default options throws if the target exists, so each name can be installed
    // once per test.
    for (const auto& [from, name] : programs) fs::copy_file(from, dir.path() / name);
  }
  static fs::path Built(const char* name) { return testing::BinDir() / name; }

  void GoToReport() {
    // Three Next clicks from the first page reach the fourth page shown, which is the report page,
    // page5.
    for (int i = 0; i < 3; ++i) sheet.ClickNext();
    ASSERT_EQ(sheet.windowTitle(), "Vyn Upgrade Wizard (Page 4 of 5)");
  }

  // Presses Begin Check and waits for the report's end; each line with the
  // number of message boxes shown before it.
  Lines RunReport() {
    Lines lines;
    QListWidget& list = *sheet.page5->versions;
    // rowsInserted fires as each line is added, and the lambda records how many boxes were shown
    // so far, so a box shown before a line counts toward that line.
    auto added = QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int row) {
      lines.emplace_back(list.item(row)->text(), static_cast<int>(ui.MessageTexts().size()));
    });
    sheet.page5->beginCheck->click();
    // OnBeginCheck disables the button before any step runs.
    EXPECT_FALSE(sheet.page5->beginCheck->isEnabled());
    // Waits up to 10 s; the short durations keep the pauses small.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.page5->Checking(); }, 10000));
    // The lambda holds the local lines by reference, so it must be disconnected before this
    // function returns.
    QObject::disconnect(added);
    EXPECT_TRUE(sheet.page5->beginCheck->isEnabled());
    // 6 is 1 at the start plus five stepped lines; the documentation line adds nothing.
    EXPECT_EQ(sheet.page5->progress->value(), 6);
    return lines;
  }

  QStringList ListedLines() const {
    QStringList lines;
    for (int i = 0; i < sheet.page5->versions->count(); ++i) lines << sheet.page5->versions->item(i)->text();
    return lines;
  }

  // Members are built in this order: dir, the scripted UI and the short durations exist before the
  // sheet, which takes dir.path(). The sheet is destroyed first.
  testing::ScopedTempDir dir;
  testing::ScopedTempDir elsewhere;
  gui::ScriptedUi ui;
  gui::ScopedDurations durations{testsupport::ShortDurations()};
  CMyPropertySheet sheet{dir.path()};
};

TEST_F(VersionWizardTest, ReportListsEachVersionAsStoredAndBrowsingChangesNothing) {
  // The sample binary installed as sellivo has its version listed exactly as stored, "2, 5, 0, 17"
  // with spaces, unlike the built programs' "1,0,0,0".
  Install({{Built("vyn"), "vyn"},
           {Built("corvane"), "corvane"},
           {Built("nerrow"), "nerrow"},
           {testing::TestBinDir() / "serverhost_version_sample", "sellivo"}});
  sheet.ClickNext();
  sheet.ClickNext();
  EXPECT_EQ(sheet.page3->currentDir->text().toStdString(), dir.path().string() + "/");
  // Queues the folder that the next folder chooser returns.
  ui.AnswerFolder(QString::fromStdString(elsewhere.path().string()));
  sheet.page3->browse->click();
  EXPECT_EQ(ui.Calls().back().caption, "Select your Vyn directory");
  // The chosen path is shown without the trailing separator that the initial text had.
  EXPECT_EQ(sheet.page3->currentDir->text().toStdString(), elsewhere.path().string());
  sheet.ClickNext();

  // The report still reads dir, not elsewhere, so browsing changed nothing; with every named
  // program present, no line has a box before it.
  const Lines expected{
      {"Vyn: Local Admin Tool - v1,0,0,0", 0},
      {"Corvane : SMTP Server - v1,0,0,0", 0},
      {"Sellivo : POP3 Server - v2, 5, 0, 17", 0},
      {"Falkrin : Java Admin - Not Installed", 0},
      {"Wizards : App Wizards - v1,0,0,0", 0},
      {"Docs : Documentation - Not Installed", 0},
  };
  EXPECT_EQ(RunReport(), expected);
  EXPECT_TRUE(ui.MessageTexts().isEmpty());
}

TEST_F(VersionWizardTest, AloneTheWizardExplainsEachMissingProgramAndAnotherRunReplacesTheList) {
  Install({{Built("nerrow"), "nerrow"}});
  GoToReport();
  // One OK answer for each missing program's box: Vyn, Corvane and Sellivo.
  for (int i = 0; i < 3; ++i) ui.AnswerMessageBox(gui::IDOK);
  // The counts rise 1, 2, 3 because each box comes before its line; Falkrin's line and every later
  // line see 3.
  const Lines expected{
      {"Vyn : Local Admin Tool - Not Installed.", 1},
      {"Corvane : SMTP Server - Not Installed.", 2},
      {"Sellivo : POP3 Server - Not Installed", 3},
      {"Falkrin : Java Admin - Not Installed", 3},
      {"Wizards : App Wizards - v1,0,0,0", 3},
      {"Docs : Documentation - Not Installed", 3},
  };
  EXPECT_EQ(RunReport(), expected);
  EXPECT_EQ(ui.MessageTexts(), QStringList(3, kNoVersion));
  EXPECT_EQ(ui.Calls()[0].flags, gui::MB_OK | gui::MB_ICONEXCLAMATION);

  // The same three programs are still missing, so a second run needs three more answers.
  for (int i = 0; i < 3; ++i) ui.AnswerMessageBox(gui::IDOK);
  RunReport();
  QStringList again;
  for (const auto& line : expected) again << line.first;
  // The second run cleared the list, so it holds six lines, not twelve.
  EXPECT_EQ(ListedLines(), again);
}

TEST_F(VersionWizardTest, PagesInOrderAndTheRadiosSwitchTheCheckBoxes) {
  EXPECT_EQ(sheet.windowTitle(), "Vyn Upgrade Wizard (Page 1 of 5)");
  EXPECT_FALSE(sheet.CanClick(QWizard::BackButton));
  sheet.ClickNext();
  EXPECT_EQ(sheet.windowTitle(), "Vyn Upgrade Wizard (Page 2 of 5)");
  // The animation plays on the active page.
  EXPECT_TRUE(sheet.ActivePage()->Animation()->IsPlaying());
  CMyPropertyPage2& page = *sheet.page2;
  auto enabled = [&] {
    int count = 0;
    for (QCheckBox* box : page.components) count += box->isEnabled();
    return count;
  };
  EXPECT_TRUE(page.entireSystem->isChecked());
  EXPECT_EQ(enabled(), 0);
  page.selectedComponents->click();
  EXPECT_FALSE(page.entireSystem->isChecked());
  // All six boxes are enabled under Upgrade Selected Components.
  EXPECT_EQ(enabled(), 6);
  page.components[2]->click();
  // Clicking the third box sets only slot 2 of the mirrored array.
  EXPECT_EQ(page.m_components, (std::array<int, 6>{0, 0, 1, 0, 0, 0}));
  page.entireSystem->click();
  EXPECT_FALSE(page.selectedComponents->isChecked());
  EXPECT_EQ(enabled(), 0);

  // Captions run 3 to 5 in the order shown, even though the page5 object carries caption 4.
  for (int n = 3; n <= 5; ++n) {
    sheet.ClickNext();
    EXPECT_EQ(sheet.windowTitle(), QString("Vyn Upgrade Wizard (Page %1 of 5)").arg(n));
  }
  // The last page shown is the page4 object, with Finish available and Next not.
  EXPECT_EQ(sheet.ActivePage(), sheet.page4);
  EXPECT_TRUE(sheet.CanClick(QWizard::BackButton));
  EXPECT_TRUE(sheet.CanClick(QWizard::FinishButton));
  EXPECT_FALSE(sheet.CanClick(QWizard::NextButton));
  sheet.ClickFinish();
  EXPECT_FALSE(sheet.isVisible());
}

}  // namespace
}  // namespace ostrane::tools::nerrow
