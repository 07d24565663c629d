// The document on real files: Save on a fresh document, titles after Open and
// Save As, the question before Save As replaces a file, Clear then Save, drops
// and the recent list, every way of opening a file, and the files that cannot
// be opened or are malformed.

#include "monitor/MonitorCommands.h"
#include "monitor/PryvelApp.h"
#include "monitor/tests/PryvelTestFixture.h"
#include "platform/gui/LoadTesting.h"
#include "testing/Fifo.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <functional>
#include <optional>
#include <ostream>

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
    friend void PrintTo(const Shown& s, std::ostream* out) {
      *out << "{title \"" << s.title.toStdString() << "\", path \"" << s.path.toStdString()
           << "\", never saved " << s.neverSaved << ", " << s.rows << " rows}";
    }
  };
  Shown Now() {
    CMainFrame& f = Frame();
    return {f.windowTitle(), f.Document().PathName(), f.Document().NeverSaved(), f.View()->RowCount()};
  }
  std::size_t FilePickers() const { return ui.CallsOf(gui::UiCallKind::ChooseFile).size(); }

  struct Dropped {
    bool entered;      // the drag was accepted over the frame
    bool dropped;      // the drop was accepted
    Qt::DropAction action;
  };
  // Drags `path` over the frame from a source offering `offered` (Move
  // proposed when offered, as file managers do) and drops it.
  Dropped Drop(const std::filesystem::path& path, Qt::DropActions offered = Qt::CopyAction) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(path))});
    const QPoint centre = Frame().rect().center();
    const Qt::KeyboardModifiers modifiers = offered & Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
    QDragEnterEvent enter(centre, offered, &data, Qt::LeftButton, modifiers);
    enter.setAccepted(false);
    QApplication::sendEvent(&Frame(), &enter);
    QDropEvent drop(QPointF(centre), offered, &data, Qt::LeftButton, modifiers);
    if (offered & Qt::MoveAction) {
      EXPECT_EQ(drop.proposedAction(), Qt::MoveAction);
    }
    drop.setAccepted(false);
    if (enter.isAccepted()) QApplication::sendEvent(&Frame(), &drop);
    return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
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
  ASSERT_TRUE(Drop(File("dropped.tolm")).dropped);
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

TEST_F(PryvelDocumentTest, SaveAsAsksBeforeReplacingAFileTheExtensionNames) {
  WriteFile(File("old.tolm"), kTwoRows);
  CMainFrame& frame = MakeFrame();
  frame.AddOutputRow(7, "captured");
  const Shown before = Now();
  const QString question = "old.tolm already exists.\nDo you want to replace it?";

  // "old" names old.tolm only once the extension is added: asked first; No
  // shows the picker again, with the name given, and Cancel there keeps the file.
  ui.AnswerFile(Q(File("old")));
  ui.AnswerMessageBox(gui::IDNO);
  ui.AnswerFile(std::nullopt);
  frame.RunCommand(ID_FILE_SAVE_AS);
  EXPECT_EQ(ui.MessageTexts(), QStringList{question});
  const auto asked = ui.CallsOf(gui::UiCallKind::MessageBox);
  EXPECT_EQ(asked[0].flags & (gui::MB_TYPEMASK | gui::MB_ICONMASK), gui::MB_YESNO | gui::MB_ICONEXCLAMATION);
  const auto pickers = ui.CallsOf(gui::UiCallKind::ChooseFile);
  ASSERT_EQ(pickers.size(), 2u);
  EXPECT_EQ(pickers[1].text, Q(File("old")));
  EXPECT_EQ(ReadFile(File("old.tolm")), kTwoRows);
  EXPECT_EQ(Now(), before);

  // Yes replaces it; a new name, or one given whole (the picker asked), is not asked about.
  ui.AnswerFile(Q(File("old")));
  ui.AnswerMessageBox(gui::IDYES);
  frame.RunCommand(ID_FILE_SAVE_AS);
  EXPECT_EQ(frame.windowTitle(), "old.tolm - Pryvel");
  EXPECT_NE(ReadFile(File("old.tolm")), kTwoRows);
  for (const char* name : {"new", "old.tolm"}) {
    ui.AnswerFile(Q(File(name)));
    frame.RunCommand(ID_FILE_SAVE_AS);
  }
  EXPECT_EQ(ui.MessageTexts(), (QStringList{question, question}));
  EXPECT_EQ(ReadFile(File("new.tolm")), ReadFile(File("old.tolm")));
}

// Every way a file is opened: a relative name is made absolute for the title
// and the recent list, a FIFO is refused at once (the box shown, nothing
// changed), and a drop is taken as a copy, only from a source offering one.
TEST_F(PryvelDocumentTest, EveryWayOfOpeningMakesNamesAbsoluteRefusesFifosAndCopiesDrops) {
  enum class Way { CommandLine, OpenDialog, RecentList, Drop };
  struct Case {
    const char* name;
    Way way;
    std::string given;  // relative to the test's directory unless the way gives full paths
    bool fifo = false;
    Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    bool opens = false;
  };
  const Case cases[] = {
      {"command line, relative name", Way::CommandLine, "good.tolm", false, {}, true},
      {"command line, relative name through a folder", Way::CommandLine, "./sub/../good.tolm", false, {}, true},
      {"drop offering copy and move", Way::Drop, "good.tolm", false, Qt::CopyAction | Qt::MoveAction, true},
      {"drop offering only move", Way::Drop, "good.tolm", false, Qt::MoveAction, false},
      {"FIFO on the command line", Way::CommandLine, "pipe.tolm", true},
      {"FIFO from the Open dialog", Way::OpenDialog, "pipe.tolm", true},
      {"FIFO from the recent list", Way::RecentList, "pipe.tolm", true},
      {"FIFO dropped", Way::Drop, "pipe.tolm", true},
  };
  WriteFile(File("kept.tolm"), kTwoRows);
  WriteFile(File("good.tolm"), "Sun\t  1\tgood\r\n");
  std::filesystem::create_directory(File("sub"));
  const QString startDir = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Q(run.root())));
  CMainFrame& frame = MakeFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path full = File("good.tolm").parent_path() / std::filesystem::path(c.given).filename();
    if (c.way == Way::RecentList) {  // a log file in the list that has become a FIFO since
      WriteFile(full, kTwoRows);
      ASSERT_TRUE(OpenAndWait(full));
      std::filesystem::remove(full);
    }
    ASSERT_TRUE(OpenAndWait(File("kept.tolm")));
    const Shown before = Now();
    const QStringList recent = frame.RecentFiles().Entries();
    const auto boxes = ui.MessageTexts().size();
    if (c.way == Way::OpenDialog) ui.AnswerFile(Q(full));
    std::optional<testing::Fifo> fifo;
    if (c.fifo) {
      fifo.emplace(full, "Sun\t  9\tread from the FIFO\r\n");
      ui.AnswerMessageBox(gui::IDOK);
    }

    switch (c.way) {
      case Way::CommandLine: {
        bool failed = false;
        StartFrame(frame, QString::fromStdString(c.given), [&] { failed = true; });
        WaitForLoad();
        EXPECT_EQ(!failed, c.opens);
        break;
      }
      case Way::OpenDialog:
        frame.RunCommand(ID_FILE_OPEN);
        WaitForLoad();
        break;
      case Way::RecentList: {
        const auto index = frame.RecentFiles().Entries().indexOf(Q(full));
        ASSERT_GE(index, 0);
        frame.RunCommand(ID_FILE_MRU_FILE1 + static_cast<int>(index));
        WaitForLoad();
        break;
      }
      case Way::Drop: {
        const Dropped dropped = Drop(full, c.offered);
        EXPECT_EQ(dropped.entered, !!(c.offered & Qt::CopyAction));
        if (dropped.entered) {
          EXPECT_TRUE(dropped.dropped);
          EXPECT_EQ(dropped.action, Qt::CopyAction);
        }
        WaitForLoad();
        break;
      }
    }

    if (c.opens) {
      EXPECT_EQ(Now(), (Shown{Q(full) + " - Pryvel", Q(full), false, 1}));
      EXPECT_EQ(frame.RecentFiles().Entries().value(0), Q(full));
      EXPECT_EQ(ui.MessageTexts().size(), boxes);
    } else {
      EXPECT_EQ(Now(), before);
      if (c.fifo) {
        EXPECT_FALSE(frame.RecentFiles().Entries().contains(Q(full)));
      } else {
        EXPECT_EQ(frame.RecentFiles().Entries(), recent);
      }
      const QStringList expected = c.fifo ? QStringList{"Could not open the log file."} : QStringList{};
      EXPECT_EQ(ui.MessageTexts().mid(boxes), expected);
    }
    if (fifo) {
      EXPECT_EQ(fifo->Releases(), 0);  // nothing ever waited on it
    }
  }
  EXPECT_TRUE(QDir::setCurrent(startDir));
}

}  // namespace
}  // namespace ostrane::monitor
