// The ".tolm" registration under the data directory, the recent list in the
// profile and the file the command line names.

#include "monitor/PryvelApp.h"
#include "monitor/RecentFileList.h"
#include "monitor/ShellRegistration.h"
#include "monitor/tests/PryvelTestFixture.h"

#include <QFileInfo>

namespace ostrane::monitor {
namespace {

using testsupport::kTwoRows;
using testsupport::PryvelTest;

// The first registration writes both files. Repeating it with the same program path changes
// nothing, and the mime package keeps its timestamp. A new program path changes only the desktop
// entry.
TEST_F(PryvelTest, DesktopEntryAndMimePackageLandUnderTheDataHomeOnlyWhenChanged) {
  ASSERT_EQ(UserDataHome(), run.DataHome());
  const auto first = RegisterShellFileTypes(run.DataHome(), "/opt/ostrane/bin/pryvel", false);
  EXPECT_TRUE(first.changed);
  EXPECT_FALSE(first.failed);
  const std::string entry = ReadFile(DesktopEntryFile(run.DataHome()));
  EXPECT_NE(entry.find("Exec=\"/opt/ostrane/bin/pryvel\" %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=application/x-tolm;\n"), std::string::npos) << entry;
  const std::string mime = ReadFile(MimePackageFile(run.DataHome()));
  EXPECT_NE(mime.find("<comment>Tolm Document</comment>"), std::string::npos) << mime;
  EXPECT_NE(mime.find("<glob pattern=\"*.tolm\"/>"), std::string::npos) << mime;

  // This timestamp, taken after the first write, is the reference for both later registrations.
  const auto written = std::filesystem::last_write_time(MimePackageFile(run.DataHome()));
  const auto again = RegisterShellFileTypes(run.DataHome(), "/opt/ostrane/bin/pryvel", false);
  EXPECT_FALSE(again.changed);
  EXPECT_EQ(std::filesystem::last_write_time(MimePackageFile(run.DataHome())), written);

  // A moved program rewrites its entry only.
  EXPECT_TRUE(RegisterShellFileTypes(run.DataHome(), "/usr/local/bin/pryvel", false).changed);
  EXPECT_NE(ReadFile(DesktopEntryFile(run.DataHome())).find("Exec=\"/usr/local/bin/pryvel\" %f"), std::string::npos);
  EXPECT_EQ(std::filesystem::last_write_time(MimePackageFile(run.DataHome())), written);
}

// A space only needs the quotes and "%" is doubled. In the written text, "$" and a double quote
// each get two backslashes before them, and one backslash becomes four.
TEST_F(PryvelTest, ExecLineQuotesEveryPathAndRefusesLineBreaks) {
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/opt/my programs/pryvel", R"(Exec="/opt/my programs/pryvel" %f)"},
      {"/opt/100%/pryvel", R"(Exec="/opt/100%%/pryvel" %f)"},
      {"/opt/$HOME/pry\"vel", R"(Exec="/opt/\\$HOME/pry\\"vel" %f)"},
      {"/opt/back\\slash/pryvel", R"(Exec="/opt/back\\\\slash/pryvel" %f)"},
  };
  for (const auto& c : cases) {
    const auto entry = DesktopEntryText(c.path);
    ASSERT_TRUE(entry.has_value()) << c.path;
    EXPECT_NE(entry->find(std::string(c.exec) + "\n"), std::string::npos) << *entry;
  }
  // A line break can't be written into an Exec line. No text comes back, registration reports
  // failed, and no desktop entry file is left.
  EXPECT_FALSE(DesktopEntryText("/opt/new\nline/pryvel").has_value());
  const auto refused = RegisterShellFileTypes(run.DataHome(), "/opt/new\nline/pryvel", false);
  EXPECT_TRUE(refused.failed);
  EXPECT_FALSE(std::filesystem::exists(DesktopEntryFile(run.DataHome())));
}

// With room for 4 entries, "/a.tolm" drops out when "/e.tolm" arrives, leaving e, d, c, b. Adding
// "/c.tolm" again moves it to the front instead of adding a second copy, giving c, e, d, b.
TEST_F(PryvelTest, RecentListKeepsFourNewestFirstInTheProfile) {
  const auto profile = run.root() / "recent.ini";
  RecentFileList list(profile, 4);
  for (const char* path : {"/a.tolm", "/b.tolm", "/c.tolm", "/d.tolm", "/e.tolm", "/c.tolm"}) list.Add(path);
  EXPECT_EQ(list.Entries(), (QStringList{"/c.tolm", "/e.tolm", "/d.tolm", "/b.tolm"}));
  ASSERT_TRUE(list.Save());
  list.Remove("/e.tolm");
  ASSERT_TRUE(list.Save());
  // A fresh list read from the same profile sees the removal, since it was saved.
  EXPECT_EQ(RecentFileList(profile, 4).Entries(), (QStringList{"/c.tolm", "/d.tolm", "/b.tolm"}));
}

TEST_F(PryvelTest, FileNamedOnTheCommandLineOpensOnceAfterTheFrameShows) {
  EXPECT_EQ(CommandLineFile({"pryvel"}), "");
  // "-Embedding" is passed over and only the first path counts. The second path is ignored.
  EXPECT_EQ(CommandLineFile({"pryvel", "-Embedding", "/tmp/x.tolm", "/tmp/y.tolm"}), "/tmp/x.tolm");

  WriteFile(File("named.tolm"), kTwoRows);
  CMainFrame& frame = MakeFrame();
  // The frame is hidden first, so the check below shows that StartFrame shows it again.
  frame.hide();
  int failures = 0;
  // The callback counts failures. It stays at 0 for the file that loads and goes to 1 for the
  // missing one.
  StartFrame(frame, Q(File("named.tolm")), [&] { ++failures; });
  EXPECT_TRUE(frame.isVisible());
  WaitForLoad();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(frame.windowTitle(), Q(File("named.tolm")) + " - Pryvel");
  EXPECT_EQ(frame.View()->RowCount(), 2);
  EXPECT_EQ(frame.RecentFiles().Entries(), QStringList{Q(File("named.tolm"))});
  // IDOK is queued for the message box that the missing file brings up, so the test isn't left
  // waiting on it.
  ui.AnswerMessageBox(gui::IDOK);
  StartFrame(frame, Q(File("missing.tolm")), [&] { ++failures; });
  WaitForLoad();
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace ostrane::monitor
