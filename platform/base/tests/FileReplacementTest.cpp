// Replacing files on a real file system: what each kind of target becomes,
// and that nothing is ever left aside. (Running out of room is shown where a
// log is saved, on a small tmpfs: monitor/tests/FullDiskTest.cpp.)

#include "platform/base/FileReplacement.h"

#include "testing/TestEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace ostrane {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(FileReplacementTest, EachKindOfTargetIsReplacedOrRefusedAndNothingStaysAside) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> make;  // makes "log" (and what it needs)
    bool replaced;
    mode_t mode;                    // of the file that holds the content afterwards
    std::set<std::string> names;    // the directory afterwards
  };
  const mode_t oldMask = ::umask(022);
  const Case cases[] = {
      {"missing file", [](const fs::path&) {}, true, 0644, {"log"}},
      {"regular file keeps its mode", [](const fs::path& d) { Write(d / "log", "old content\n", 0600); }, true, 0600,
       {"log"}},
      {"symbolic link: the file it names is replaced",
       [](const fs::path& d) {
         Write(d / "target", "old content\n", 0640);
         fs::create_symlink("target", d / "log");
       },
       true, 0640, {"log", "target"}},
      {"FIFO is refused", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "log").c_str(), 0600), 0); }, false, 0600,
       {"log"}},
      {"directory is refused", [](const fs::path& d) { fs::create_directory(d / "log"); }, false, 0, {"log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ostrane::testing::ScopedTempDir dir;
    const fs::path log = dir.path() / "log";
    c.make(dir.path());
    const std::error_code error = ReplaceFileContent(log, "new content\n");
    EXPECT_EQ(!error, c.replaced) << error.message();
    if (c.replaced) {
      EXPECT_EQ(Read(log), "new content\n");
      EXPECT_EQ(ModeOf(log), c.mode);
    } else if (c.mode != 0) {
      EXPECT_EQ(ModeOf(log), c.mode);
    }
    EXPECT_EQ(fs::is_symlink(log), fs::exists(dir.path() / "target"));
    EXPECT_EQ(Names(dir.path()), c.names);
  }
  ::umask(oldMask);
}

TEST(FileReplacementTest, AReplacementNotCommittedLeavesTheOldFileWhole) {
  ostrane::testing::ScopedTempDir dir;
  const fs::path log = dir.path() / "log";
  Write(log, "old content\n", 0644);
  {
    FileReplacement replacement(log);
    ASSERT_FALSE(replacement.Begin());
    ASSERT_FALSE(replacement.Write("the first part of the new"));
    EXPECT_EQ(Names(dir.path()).size(), 2u);  // the file aside exists while it is written
  }
  EXPECT_EQ(Read(log), "old content\n");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"log"});
}

}  // namespace
}  // namespace ostrane
