// Replacing files on a real file system: what each kind of target becomes,
// that nothing is ever left aside, even by a save killed half way, and what
// another local user can save. The executable runs in a mount namespace of
// its own (testing/netns-run.sh), where it mounts a small tmpfs. (Running out of room is shown where a
// log is saved, on a small tmpfs: monitor/tests/FullDiskTest.cpp.)

#include "platform/base/FileReplacement.h"

#include "testing/OtherUser.h"
#include "testing/SmallFileSystem.h"
#include "testing/TestEnvironment.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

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
      {"symbolic link naming no file: that file is made",
       [](const fs::path& d) { fs::create_symlink("target", d / "log"); }, true, 0644, {"log", "target"}},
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

TEST(FileReplacementTest, AReplacementNotCommittedLeavesTheOldFileWholeAndNothingIsSeenBesideIt) {
  ostrane::testing::ScopedTempDir dir;
  const fs::path log = dir.path() / "log";
  Write(log, "old content\n", 0644);
  {
    FileReplacement replacement(log);
    ASSERT_FALSE(replacement.Begin());
    ASSERT_FALSE(replacement.Write("the first part of the new"));
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"log"});
  }
  EXPECT_EQ(Read(log), "old content\n");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"log"});
}

// What a save of the same name left aside when its process died (where the
// file system has no unnamed files, or killed between linking and renaming)
// goes with the next save; a file aside a live save holds stays.
TEST(FileReplacementTest, TheNextSaveRemovesWhatAnEarlierOneLeftAsideButNotWhatALiveOneHolds) {
  ostrane::testing::ScopedTempDir dir;
  const fs::path log = dir.path() / "log";
  Write(log, "old content\n", 0644);
  const std::string left = AsideNamePrefix("log") + "1.0";
  const std::string held = AsideNamePrefix("log") + "2.0";
  const std::string ofAnother = AsideNamePrefix("other") + "3.0";
  for (const auto& name : {left, held, ofAnother}) Write(dir.path() / name, "part of a save", 0644);
  const int holder = ::open((dir.path() / held).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);

  ASSERT_FALSE(ReplaceFileContent(log, "new content\n"));
  EXPECT_EQ(Read(log), "new content\n");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"log", held, ofAnother}));
  ::close(holder);
}

// Files saved by another local user (nobody), who may write the file but not
// the directory, or not be able to give a new file the old one's owner.
class OtherUserSaveTest : public ::testing::Test {
 protected:
  OtherUserSaveTest() {
    const passwd* user = ::getpwnam("nobody");
    const group* users = ::getgrnam("nogroup");
    if (user) nobody_ = user->pw_uid;
    if (users) nogroup_ = users->gr_gid;
    fs::permissions(tmp_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(ready_);
    ::chmod(ready_.c_str(), 0777);
  }

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_NE(nobody_, 0u);
    ASSERT_NE(nogroup_, 0u);
  }

  // A directory owned by `uid` with `mode`, and in it "log" (unless `content`
  // is null) owned by `fileUid`:`fileGid` with `fileMode`.
  fs::path Make(const std::string& name, uid_t uid, mode_t mode, const char* content, uid_t fileUid, gid_t fileGid,
                mode_t fileMode) {
    const fs::path dir = tmp_.path() / name;
    fs::create_directory(dir);
    if (content) {
      Write(dir / "log", content, fileMode);
      EXPECT_EQ(::chown((dir / "log").c_str(), fileUid, fileGid), 0);
    }
    EXPECT_EQ(::chown(dir.c_str(), uid, 0), 0);
    EXPECT_EQ(::chmod(dir.c_str(), mode), 0);
    return dir;
  }

  static std::string Helper() { return (ostrane::testing::TestBinDir() / "file_replacement_helper").string(); }

  static bool Saved(const fs::path& file, const std::string& text) {
    ostrane::testing::OtherUserProcess save({Helper(), "save", file.string(), text});
    const int status = save.Wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  ostrane::testing::ScopedTempDir tmp_;
  const fs::path ready_ = tmp_.path() / "ready";
  uid_t nobody_ = 0;
  gid_t nogroup_ = 0;
};

struct Stat {
  ino_t ino = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
};

Stat StatOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_ino, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}

TEST_F(OtherUserSaveTest, AFileTheKernelLetsThemWriteIsSavedAsideWhereItCanBeAndInPlaceWhereNot) {
  struct Case {
    const char* name;
    bool theirDir;          // the directory nobody's (0755), else root's
    mode_t dirMode;
    const char* old;        // null: no file
    bool theirFile;         // the file nobody's, else root's of group nogroup
    mode_t fileMode;
    bool saved;
    bool inPlace;           // the same file (inode) afterwards
  };
  const Case cases[] = {
      {"their file in a directory they may not write", false, 0755, "the old content, longer than the new\n", true,
       0644, true, true},
      {"a group-writable file of another user in a sticky directory", false, 01777, "old\n", false, 0664, true, true},
      {"their file in their directory is replaced", true, 0755, "old\n", true, 0644, true, false},
      {"a file they may not write", false, 01777, "old\n", false, 0644, false, true},
      {"no file in a directory they may not write", false, 0755, nullptr, true, 0644, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Make("case" + std::to_string(n++), c.theirDir ? nobody_ : 0, c.dirMode, c.old,
                              c.theirFile ? nobody_ : 0, nogroup_, c.fileMode);
    const fs::path log = dir / "log";
    const Stat before = StatOf(log);
    EXPECT_EQ(Saved(log, "new content\n"), c.saved);
    if (!c.old) {
      EXPECT_TRUE(Names(dir).empty());
      continue;
    }
    EXPECT_EQ(Read(log), c.saved ? "new content\n" : c.old);
    const Stat after = StatOf(log);
    EXPECT_EQ(after.ino == before.ino, c.inPlace);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(Names(dir), std::set<std::string>{"log"});
  }
}

TEST_F(OtherUserSaveTest, ASaveKilledMidWayLeavesTheOldFileAndNothingBesideIt) {
  struct Case {
    const char* name;
    bool theirDir;
  };
  for (const Case& c : {Case{"written aside in their directory", true},
                        Case{"written in place in a directory they may not write", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Make(c.theirDir ? "theirs" : "roots", c.theirDir ? nobody_ : 0, 0755, "old content\n",
                              nobody_, nogroup_, 0644);
    const fs::path log = dir / "log";
    const fs::path ready = ready_ / dir.filename();
    {
      ostrane::testing::OtherUserProcess save({Helper(), "hold", log.string(), std::to_string(32 << 20), ready});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(fs::exists(ready)) << "the save did not get under way";
    }  // killed with SIGKILL here
    EXPECT_EQ(Read(log), "old content\n");
    EXPECT_EQ(Names(dir), std::set<std::string>{"log"});
    // And the next save of the name goes through, leaving nothing either.
    EXPECT_TRUE(Saved(log, "new content\n"));
    EXPECT_EQ(Read(log), "new content\n");
    EXPECT_EQ(Names(dir), std::set<std::string>{"log"});
  }
}

// In place, the new content is written only once the room for it is claimed:
// a disk too full for it fails the save and the old content stays.
TEST_F(OtherUserSaveTest, AnInPlaceSaveOnAFullFileSystemLeavesTheOldContentWhole) {
  const fs::path dir = tmp_.path() / "small";
  ostrane::testing::SmallFileSystem small(dir, "64k");
  ASSERT_TRUE(small.Mounted());
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);  // the file can be written, the directory not
  const fs::path log = dir / "log";
  std::string old;
  for (int i = 0; i < 400; ++i) old += "an older line of the log, number " + std::to_string(i) + "\n";
  Write(log, old, 0644);
  ASSERT_EQ(::chown(log.c_str(), nobody_, nogroup_), 0);
  const ino_t before = StatOf(log).ino;

  EXPECT_FALSE(Saved(log, std::string(100000, 'n')));
  EXPECT_TRUE(Read(log) == old) << "the old content was changed: " << Read(log).size() << " bytes now";
  EXPECT_EQ(StatOf(log).ino, before);
  EXPECT_EQ(Names(dir), std::set<std::string>{"log"});
}

// A link another user made in a sticky world-writable directory is followed
// exactly when the kernel would follow it for an open of ours (its link
// protection, fs.protected_symlinks, refuses it); otherwise nothing changes.
TEST_F(OtherUserSaveTest, TheirLinkInAStickyDirectoryIsFollowedOnlyAsTheKernelFollowsIt) {
  const fs::path dir = Make("sticky", 0, 01777, nullptr, 0, 0, 0);
  const fs::path secret = tmp_.path() / "secret";
  Write(secret, "root's own\n", 0644);
  const fs::path log = dir / "log";
  ostrane::testing::OtherUserProcess plant({"/bin/ln", "-s", secret.string(), log.string()});
  ASSERT_EQ(plant.Wait(), 0);
  ASSERT_TRUE(fs::is_symlink(log));

  const int probe = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  const bool kernelFollows = probe >= 0;
  if (probe >= 0) ::close(probe);
  SCOPED_TRACE(kernelFollows ? "the kernel follows the link" : "the kernel refuses the link");

  const std::error_code error = ReplaceFileContent(log, "new content\n");
  EXPECT_EQ(!error, kernelFollows) << error.message();
  EXPECT_EQ(Read(secret), kernelFollows ? "new content\n" : "root's own\n");
  EXPECT_TRUE(fs::is_symlink(log));
  EXPECT_EQ(Names(dir), std::set<std::string>{"log"});
}

}  // namespace
}  // namespace ostrane
