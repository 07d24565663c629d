// The document on real files: Save on a fresh document, titles after Open and
// Save As, Clear then Save, drops and the recent list, and the files that
// cannot be opened or are malformed.

#include "monitor/MonitorCommands.h"
#include "monitor/tests/PryvelTestFixture.h"
#include "platform/gui/LoadTesting.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <functional>

namespace ostrane::monitor {
namespace {

using testsupport::kTwoRows;
using testsupport::PryvelTest;

class PryvelDocumentTest : public PryvelTest {
 protected:
  // What a test looks at after a command: everything an open or save may change.
  struct Shown {
    QString title;
    QString path;
    bool neverSaved;
    int rows;
    bool operator==(const Shown&) const = default;
  };
  Shown Now() {
    CMainFrame& f = Frame();
    return {f.windowTitle(), f.Document().PathName(), f.Document().NeverSaved(), f.View()->RowCount()};
  }
  std::size_t FilePickers() const { return ui.CallsOf(gui::UiCallKind::ChooseFile).size(); }

  void Drop(const std::filesystem::path& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(path))});
    const QPoint centre = Frame().rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Frame(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Frame(), &drop);
  }
};

TEST_F(PryvelDocumentTest, SaveOnAFreshDocumentAsksForAName) {
  CMainFrame& frame = MakeFrame();
  EXPECT_TRUE(frame.Document().NeverSaved());
  const Shown before = Now();
  ui.AnswerFile(std::nullopt);
  frame.RunCommand(ID_FILE_SAVE);
  const auto pickers = ui.CallsOf(gui::UiCallKind::ChooseFile);
  ASSERT_EQ(pickers.size(), 1u);
  EXPECT_TRUE(pickers[0].items.join(' ').contains("Pryvel Log (*.tolm)")) << pickers[0].items.join('|').toStdString();
  EXPECT_EQ(Now(), before);
}

TEST_F(PryvelDocumentTest, OpenTitlesWithTheFullPathSaveAsWithTheNameAndSaveWritesThere) {
  WriteFile(File("kept.tolm"), kTwoRows);
  CMainFrame& frame = MakeFrame();
  ui.AnswerFile(Q(File("kept")));  // ".tolm" added to a name without extension
  frame.RunCommand(ID_FILE_OPEN);
  WaitForLoad();
  EXPECT_EQ(Now(), (Shown{Q(File("kept.tolm")) + " - Pryvel", Q(File("kept.tolm")), false, 2}));
  EXPECT_TRUE(frame.RecentFiles().Entries().isEmpty());  // File Open adds nothing

  ui.AnswerFile(Q(File("copy")));
  frame.RunCommand(ID_FILE_SAVE_AS);
  EXPECT_EQ(Now(), (Shown{"copy.tolm - Pryvel", Q(File("copy.tolm")), false, 2}));
  EXPECT_EQ(ReadFile(File("copy.tolm")), kTwoRows);

  // Clear (Yes) and Save: an empty file at the current path, without a picker.
  ui.AnswerMessageBox(gui::IDYES);
  frame.RunCommand(ID_CLEAR_LOG);
  const std::size_t pickers = FilePickers();
  frame.RunCommand(ID_FILE_SAVE);
  EXPECT_EQ(FilePickers(), pickers);
  EXPECT_EQ(ReadFile(File("copy.tolm")), "");
  EXPECT_EQ(ReadFile(File("kept.tolm")), kTwoRows);
  EXPECT_EQ(frame.windowTitle(), "copy.tolm - Pryvel");
}

TEST_F(PryvelDocumentTest, FailedSaveAsKeepsPathAndTitle) {
  WriteFile(File("kept.tolm"), kTwoRows);
  CMainFrame& frame = MakeFrame();
  ASSERT_TRUE(OpenAndWait(File("kept.tolm")));
  const Shown before = Now();
  ui.AnswerFile(Q(File("no-such-folder") / "x.tolm"));
  ui.AnswerMessageBox(gui::IDOK);
  frame.RunCommand(ID_FILE_SAVE_AS);
  EXPECT_EQ(ui.MessageTexts(), QStringList{"Could open file for writing."});
  EXPECT_EQ(Now(), before);
}

TEST_F(PryvelDocumentTest, DroppedFileLoadsAndJoinsTheRecentListInTheProfile) {
  WriteFile(File("dropped.tolm"), kTwoRows);
  WriteFile(File("second.tolm"), kTwoRows);
  CMainFrame& frame = MakeFrame();
  Drop(File("dropped.tolm"));
  WaitForLoad();
  EXPECT_EQ(Now(), (Shown{Q(File("dropped.tolm")) + " - Pryvel", Q(File("dropped.tolm")), false, 2}));
  ASSERT_TRUE(OpenAndWait(File("second.tolm")));
  EXPECT_EQ(frame.RecentFiles().Entries(), (QStringList{Q(File("second.tolm")), Q(File("dropped.tolm"))}));

  // The recent list opens its entries; one that no longer opens leaves it.
  std::filesystem::remove(File("dropped.tolm"));
  ui.AnswerMessageBox(gui::IDOK);
  frame.RunCommand(ID_FILE_MRU_FILE1 + 1);
  WaitForLoad();
  EXPECT_EQ(frame.RecentFiles().Entries(), QStringList{Q(File("second.tolm"))});
  EXPECT_EQ(frame.windowTitle(), Q(File("second.tolm")) + " - Pryvel");
  CloseFrame();

  CMainFrame& again = MakeFrame();
  EXPECT_EQ(again.RecentFiles().Entries(), QStringList{Q(File("second.tolm"))});
}

TEST_F(PryvelDocumentTest, FileThatCannotBeOpenedChangesNothing) {
  WriteFile(File("kept.tolm"), kTwoRows);
  CMainFrame& frame = MakeFrame();
  ASSERT_TRUE(OpenAndWait(File("kept.tolm")));
  const Shown before = Now();
  const QStringList recent = frame.RecentFiles().Entries();
  ui.AnswerMessageBox(gui::IDOK);
  EXPECT_FALSE(OpenAndWait(File("missing.tolm")));
  EXPECT_EQ(ui.MessageTexts().size(), 1);
  EXPECT_EQ(Now(), before);
  EXPECT_EQ(frame.RecentFiles().Entries(), recent);
}

TEST_F(PryvelDocumentTest, MalformedFileShowsItsFirstRowsAndSaveAsksForANameLeavingBothFilesAlone) {
  const std::string malformed = std::string(kTwoRows) + "no tab in this line\r\nSun\t 1\tafter the fault\r\n";
  WriteFile(File("kept.tolm"), kTwoRows);
  WriteFile(File("broken.tolm"), malformed);
  CMainFrame& frame = MakeFrame();
  ASSERT_TRUE(OpenAndWait(File("kept.tolm")));

  ui.AnswerMessageBox(gui::IDOK);
  EXPECT_FALSE(OpenAndWait(File("broken.tolm")));
  EXPECT_EQ(ui.MessageTexts(), QStringList{"Error parsing Log file."});
  EXPECT_EQ(ui.Calls().back().flags & gui::MB_ICONMASK, gui::MB_ICONSTOP);
  EXPECT_EQ(Now(), (Shown{"Pryvel", "", true, 2}));
  EXPECT_FALSE(frame.RecentFiles().Entries().contains(Q(File("broken.tolm"))));

  ui.AnswerFile(std::nullopt);
  frame.RunCommand(ID_FILE_SAVE);
  EXPECT_EQ(FilePickers(), 1u);
  EXPECT_EQ(ReadFile(File("broken.tolm")), malformed);
  EXPECT_EQ(ReadFile(File("kept.tolm")), kTwoRows);
}

// A large file loads off the GUI thread, and Save waits for it; another
// Open, Clear or closing the window, each done as the first rows show,
// cancels it, and only what came after stays: no row of the cancelled load,
// no recent entry from it.
TEST_F(PryvelDocumentTest, ALoadRunningIsCancelledByOpenClearAndClose) {
  WriteFile(File("large.tolm"), testsupport::LargeLog());
  WriteFile(File("kept.tolm"), kTwoRows);
  CMainFrame& frame = MakeFrame();
  // Opens the large file and runs `action` when its first rows show, while
  // most of the file is still to be read (so `action` must not run the event
  // loop: the load would go on meanwhile).
  auto whenLargeLoadShows = [&](std::function<void()> action) {
    ASSERT_TRUE(gui::WhenLoadShowsRows(
        *frame.View(), [&] { frame.OpenDocumentFile(Q(File("large.tolm"))); }, [&, action] {
          EXPECT_TRUE(frame.Document().Loading());
          EXPECT_EQ(frame.windowTitle(), Q(File("large.tolm")) + " - Pryvel");
          action();
        }));
  };

  whenLargeLoadShows([&] {
    EXPECT_FALSE(frame.CommandStateOf(ID_FILE_SAVE).enabled);
    EXPECT_FALSE(frame.CommandStateOf(ID_FILE_SAVE_AS).enabled);
    frame.RunCommand(ID_FILE_SAVE);
    EXPECT_EQ(FilePickers(), 0u);
    frame.OpenDocumentFile(Q(File("kept.tolm")));
  });
  WaitForLoad();
  ASSERT_TRUE(gui::WaitForReadingThreads());
  EXPECT_EQ(Now(), (Shown{Q(File("kept.tolm")) + " - Pryvel", Q(File("kept.tolm")), false, 2}));
  EXPECT_EQ(frame.View()->Rows()[1].text, "second");
  EXPECT_EQ(frame.RecentFiles().Entries(), QStringList{Q(File("kept.tolm"))});

  whenLargeLoadShows([&] {
    ui.AnswerMessageBox(gui::IDYES);
    frame.RunCommand(ID_CLEAR_LOG);
  });
  EXPECT_FALSE(frame.Document().Loading());
  ASSERT_TRUE(gui::WaitForReadingThreads());
  EXPECT_EQ(frame.View()->RowCount(), 0);
  // Part of the file was shown: Save asks for a name rather than write over it.
  EXPECT_TRUE(frame.Document().NeverSaved());
  EXPECT_EQ(frame.RecentFiles().Entries(), QStringList{Q(File("kept.tolm"))});

  whenLargeLoadShows([&] { frame.close(); });
  EXPECT_FALSE(frame.Document().Loading());
  CloseFrame();
  ASSERT_TRUE(gui::WaitForReadingThreads());
  EXPECT_EQ(ReadFile(File("large.tolm")), testsupport::LargeLog());
}

}  // namespace
}  // namespace ostrane::monitor
