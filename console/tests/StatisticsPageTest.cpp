/*
 * Tests the Statistics page: the installed-programs report, the report running alongside server
 * notifications, and the debug-output capture with its save, erase and load. Install copies real
 * programs into the console's directory so the report finds some and misses others. RunReport
 * starts a Check and records each line with how many message boxes had been shown when it
 * appeared. That count pins down that a missing program's box comes before its line. Page switches
 * to the sixth tab first, because that page is built only when activated.
 */
#include "console/ConnectionPage.h"
#include "console/MailSheet.h"
#include "console/ServerControl.h"
#include "console/StatisticsPage.h"
#include "console/SystemPage.h"
#include "console/tests/ConsoleTestFixture.h"
#include "platform/diag/DebugChannel.h"
#include "platform/diag/DebugOutput.h"
#include "platform/base/Paths.h"
#include "platform/gui/CapturedOutputList.h"
#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/ServerMessages.h"

#include <QAbstractItemModel>
#include <QGroupBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <unistd.h>

#include <fstream>

namespace ostrane::console {
namespace {

QStringList Lines(const QListWidget& list) {
  QStringList lines;
  for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
  return lines;
}

class StatisticsTest : public testsupport::ConsoleTest {
 protected:
  // Unlinks the debug channel's shared objects named for this run's directory, so they do not
  // outlive the case.
  ~StatisticsTest() override { debug_channel::UnlinkObjects(debug_channel::NamesFor(RunDir())); }

  // Copies (not links: the console reads the directory it runs from) of some of
  // the real programs into the executable directory.
  void Install(std::initializer_list<const char*> names) {
    for (const char* program : names) {
      std::filesystem::copy_file(testing::BinDir() / program, executableDir / program);
    }
  }

  Statistics& Page() {
    Sheet().SetActivePage(5);
    return Sheet().StatisticsPage();
  }

  // Runs a report to its end; each line with the number of message boxes shown before it.
  std::vector<std::pair<QString, int>> RunReport() {
    std::vector<std::pair<QString, int>> lines;
    QListWidget& report = Page().Report();
    // rowsInserted gives the first new row, which is read at once along with the count of boxes
    // shown so far.
    auto connection = QObject::connect(report.model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first) {
      lines.emplace_back(report.item(first)->text(), static_cast<int>(ui.MessageTexts().size()));
    });
    Page().OnCheck();
    // The button stays disabled while a report runs and is enabled again at its end.
    EXPECT_FALSE(Page().CheckButton().isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Page().ReportRunning(); }, 10000));
    QObject::disconnect(connection);
    return lines;
  }
};

TEST_F(StatisticsTest, ReportShowsTheVersionsWithTheirCommasAndExplainsEachMissingProgramFirst) {
  Install({"vyn", "corvane", "dunmere"});
  MakeSheet();
  for (int i = 0; i < 3; ++i) ui.AnswerMessageBox(gui::IDOK);   // sellivo, falkrin.so, tovrel

  const auto lines = RunReport();
  const std::vector<std::pair<QString, int>> expected{
      {"Vyn: Local Admin Tool - v1,0,0,0", 0},
      {"Corvane : SMTP Server - v1,0,0,0", 0},
      {"Sellivo : POP3 Server - Not Installed", 1},
      {"Dunmere : ADMIN Server - v1,0,0,0", 1},
      {"Falkrin : ActiveX Control - Not Installed", 2},
      {"Wizards : App Wizards - Not Installed", 3},
      {"Docs : Documentation - Installed", 3},
  };
  EXPECT_EQ(lines, expected);
  // Seven lines, one per program, bring the progress bar to 7.
  EXPECT_EQ(Page().Progress().value(), 7);
  EXPECT_TRUE(Page().CheckButton().isEnabled());

  // The second Check asks the same three questions again, so three more answers are queued.
  for (int i = 0; i < 3; ++i) ui.AnswerMessageBox(gui::IDOK);
  RunReport();
  QStringList again;
  for (const auto& line : expected) again << line.first;
  EXPECT_EQ(Lines(Page().Report()), again);   // a second Check replaces the first report
}

TEST_F(StatisticsTest, NotificationsAreHandledWhileTheReportRuns) {
  gui::Durations slow = testsupport::ShortDurations();
  // Slow report steps leave time for a posted notification to be handled while the report is still
  // running.
  slow.reportStep = std::chrono::milliseconds(300);
  // No status refresh while the test runs: it would find no SMTP server and
  // empty the session rows this test watches.
  slow.statusRefresh = std::chrono::hours(1);
  gui::ScopedDurations slowReport(slow);
  Install({"vyn", "corvane", "sellivo", "dunmere"});
  MakeSheet();
  for (int i = 0; i < 2; ++i) ui.AnswerMessageBox(gui::IDOK);   // falkrin.so, tovrel

  Page().OnCheck();
  auto window = FindWindow(kConsoleWindowTitle);
  ASSERT_TRUE(window.has_value());
  ASSERT_TRUE(PostMessage(*window, WM_SMTP_SESSION_OPENED, 5, static_cast<LPARAM>(::inet_addr("127.0.0.1"))));
  QTreeWidget& smtp = Sheet().ConnectionPage().SmtpSessions();
  EXPECT_TRUE(QTest::qWaitFor([&] { return smtp.topLevelItemCount() == 1; }, 5000));
  // The row arrived while the report still runs and before all seven lines, so notifications are
  // not held up by the report.
  EXPECT_TRUE(Page().ReportRunning());
  EXPECT_LT(Page().Report().count(), 7);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Page().ReportRunning(); }, 10000));
}

TEST_F(StatisticsTest, WatchCapturesTheConsolesOwnLinesWhichEraseSaveAndLoadHandle) {
  MakeSheet();
  Page().WatchButton().click();
  ASSERT_TRUE(Page().Watching());
  EXPECT_TRUE(Page().WatchButton().isChecked());
  // The first line's trailing CR LF is dropped from the captured text, as the row check below
  // shows.
  OutputDebugString("console line one\r\n");
  OutputDebugString("console line two");
  gui::CapturedOutputList& output = Page().Output();
  ASSERT_TRUE(QTest::qWaitFor([&] { return output.RowCount() == 2; }, 5000));
  Page().WatchButton().click();
  EXPECT_FALSE(Page().Watching());
  EXPECT_FALSE(Page().WatchButton().isChecked());
  const auto rows = output.Rows();
  // Newest row first; each row is tagged with this process's pid, padded to three columns by %3u.
  EXPECT_EQ(rows[0].text, "console line two");
  EXPECT_EQ(rows[1].text, "console line one");
  EXPECT_EQ(rows[0].pid, QString::asprintf("%3u", static_cast<unsigned>(::getpid())).toStdString());

  const auto saved = run.root() / "captured";
  // The save picker returns a name without extension, and the page adds .tolm.
  ui.AnswerFile(QString::fromStdString(saved.string()));   // a new name, without extension
  Page().OnSave();
  EXPECT_TRUE(std::filesystem::exists(saved.string() + ".tolm"));

  // Answering No keeps both rows; Yes erases them after the warning text checked below.
  ui.AnswerMessageBox(gui::IDNO);
  Page().OnErase();
  EXPECT_EQ(output.RowCount(), 2);
  ui.AnswerMessageBox(gui::IDYES);
  Page().OnErase();
  EXPECT_EQ(output.RowCount(), 0);
  EXPECT_EQ(ui.MessageTexts().last(),
            "Warning. You are about to delete all items in the log. You can not recover these. Proceed?");

  ui.AnswerFile(QString::fromStdString(saved.string() + ".tolm"));
  Page().OnLoad();
  // Loading runs in the background; the loaded rows must equal those captured before the erase.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !output.Loading(); }, 10000));
  EXPECT_EQ(output.Rows(), rows);
  // Two file pickers were shown, save then load; their flags tell them apart, and the save's first
  // filter names the .tolm type.
  const auto pickers = ui.CallsOf(gui::UiCallKind::ChooseFile);
  ASSERT_EQ(pickers.size(), 2u);
  EXPECT_EQ(pickers[0].flags, 0u);   // the save picker, which takes a new name
  EXPECT_EQ(pickers[1].flags, 1u);
  EXPECT_EQ(pickers[0].items.value(0), "Stats Log (*.tolm)");
}

// The POP3 row's Start/Stop handler marks its entry and exit on the debug
// channel, without the GUI thread waiting for the capture that reads them.
TEST_F(StatisticsTest, APop3StartIsMarkedOneAndTwoOnTheDebugChannel) {
  MakeSheet();
  // Starts the capture that receives the POP3 handler's marks; calling it again at the end stops
  // it.
  Page().OnWatchServer();
  ASSERT_TRUE(Page().Watching());
  ui.AnswerMessageBox(gui::IDOK);  // nothing to start in the empty program directory
  // The spawn fails in the empty directory, yet the handler still writes 1 on entry and 2 on exit.
  Sheet().SystemPage().Servers().OnPop3Start();
  EXPECT_EQ(ui.MessageTexts(), QStringList{"Could not spawn POP Service.(Sellivo.exe)"});
  gui::CapturedOutputList& output = Page().Output();
  ASSERT_TRUE(QTest::qWaitFor([&] { return output.RowCount() == 2; }, 5000));
  const auto rows = output.Rows();
  EXPECT_EQ(rows[0].text, "2");  // newest on top
  EXPECT_EQ(rows[1].text, "1");
  EXPECT_EQ(rows[1].pid, QString::asprintf("%3u", static_cast<unsigned>(::getpid())).toStdString());
  Page().OnWatchServer();
}

TEST_F(StatisticsTest, TheVersionListAndItsCheckButtonAreCaptioned) {
  MakeSheet();
  // The report list sits directly in a captioned group box that also holds the Check button.
  const auto* group = qobject_cast<QGroupBox*>(Page().Report().parentWidget());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "Installed programs and their versions");
  EXPECT_EQ(Page().CheckButton().parentWidget(), group);
  EXPECT_FALSE(Page().CheckButton().toolTip().isEmpty());
}

}  // namespace
}  // namespace ostrane::console
