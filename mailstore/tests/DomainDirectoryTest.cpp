// A domain directory's stored form, what counts as one directory or one inside
// another, which files an auto-responder may mail, and mail an earlier account
// left, moved aside before a new account of its name is added.

#include "mailstore/DomainDirectory.h"
#include "mailstore/MailboxFile.h"
#include "mailstore/MailboxLock.h"
#include "mailstore/MailboxSetAside.h"
#include "mailstore/tests/StoreTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrane::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

TEST(NormalDomainDirectory, ResolvesDotsAndSeparatorsAndRefusesRelativePaths) {
  struct Case {
    const char* typed;
    std::optional<std::string> stored;
  };
  for (const Case& c : std::vector<Case>{
           {"/var/mail/example.test", "/var/mail/example.test"},
           {"/var/mail/example.test/", "/var/mail/example.test"},
           {"//var///mail/./example.test//", "/var/mail/example.test"},
           {"/var/mail/../outside.test", "/var/outside.test"},
           {"/var/mail/a/b/../../c", "/var/mail/c"},
           {"/..", "/"},
           {"/../etc", "/etc"},
           {"/", "/"},
           {"///", "/"},
           {"/a/..", "/"},
           {"/x/...", "/x/..."},  // three dots name a directory
           {"relmail", std::nullopt},
           {"./relmail", std::nullopt},
           {"../relmail", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(NormalDomainDirectory(c.typed), c.stored) << c.typed;
  }
}

TEST(IsSameDirectory, ComparesNormalFormsAndLinkedDirectories) {
  ScopedTempDir temp;
  const fs::path dir = temp.path() / "mail";
  fs::create_directory(dir);
  fs::create_directory_symlink(dir, temp.path() / "alias");
  fs::create_directory(temp.path() / "other");
  EXPECT_TRUE(IsSameDirectory(dir.string(), dir.string() + "/./"));
  EXPECT_TRUE(IsSameDirectory(dir.string(), (temp.path() / "alias").string()));
  EXPECT_TRUE(IsSameDirectory("/not/there/x", "/not/there/y/../x"));
  EXPECT_FALSE(IsSameDirectory(dir.string(), (temp.path() / "other").string()));
  EXPECT_FALSE(IsSameDirectory("/not/there/x", "/not/there/y"));
  EXPECT_FALSE(IsSameDirectory(dir.string(), (dir / "sub").string()));
}

// A directory that reaches into another lets whoever names files in it reach
// the other's mail: below it by name, through a link on either side, or below
// a second name of the same directory.
TEST(IsWithinDirectory, FindsNestingByNameThroughLinksAndOnDisk) {
  ScopedTempDir temp;
  const std::string root = temp.path().string();
  fs::create_directories(temp.path() / "mail" / "parent" / "kid");
  fs::create_directory(temp.path() / "mail" / "parent2");
  fs::create_directory_symlink(temp.path() / "mail" / "parent", temp.path() / "to-parent");
  fs::create_directory_symlink(temp.path() / "mail", temp.path() / "to-mail");
  fs::create_directory_symlink(temp.path() / "mail" / "parent" / "kid", temp.path() / "mail" / "parent2" / "kid-link");
  struct Case {
    std::string inner;
    std::string outer;
    bool within;
  };
  for (const Case& c : std::vector<Case>{
           {root + "/mail/parent/kid", root + "/mail/parent", true},
           {root + "/mail/parent", root + "/mail/parent/", true},             // the same directory
           {root + "/mail/parent/new/deeper", root + "/mail/parent", true},   // not made yet
           {root + "/mail/parent/kid", "/", true},
           {root + "/mail/parent/../parent/kid", root + "/mail//parent", true},
           {root + "/to-parent/kid", root + "/mail/parent", true},             // a link on the inner side
           {root + "/mail/parent/kid", root + "/to-parent", true},             // a link on the outer side
           {root + "/to-parent/not-yet", root + "/to-mail", true},             // links on both, a part not made
           {root + "/mail/parent2/kid-link", root + "/mail/parent", true},     // a link to a directory inside
           {root + "/mail/parent2", root + "/mail/parent", false},             // a name that begins alike
           {root + "/mail/parent", root + "/mail/parent/kid", false},
           {root + "/mail/parent2/kid-link", root + "/mail/parent/kid/x", false},
           {"/nowhere/a/b", "/nowhere/a", true},
           {"/nowhere/ab", "/nowhere/a", false},
           {"relative/kid", "relative", false},
           {root + "/mail/parent", "", false},
       }) {
    EXPECT_EQ(IsWithinDirectory(c.inner, c.outer), c.within) << c.inner << " in " << c.outer;
  }
}

TEST(IsMailStoreFileName, NamesEveryMailFileAndItsKeptFormOnly) {
  for (const char* name : {"bob.box", "bob.vyn", "bob.lck", "bob.pop", "bob.knl", "bob.tad", "a.box.b.vyn",
                           "bob.box.kept-20270115T080000Z", "bob.vyn.kept-20270115T080000Z-2", "x.box.kept-"}) {
    EXPECT_TRUE(IsMailStoreFileName(name)) << name;
  }
  for (const char* name : {"away.txt", ".box", "bob.box.txt", "bob.BOX", "inbox", "bob.boxes", "bob.box.old", ""}) {
    EXPECT_FALSE(IsMailStoreFileName(name)) << name;
  }
}

// An auto-responder mails its text file to any sender: an account's mail file
// of its own domain is no text file, however it is named.
TEST(FileInsideDirectory, RefusesAnAccountsMailFilesOfTheDirectory) {
  ScopedTempDir temp;
  const fs::path dir = temp.path() / "mail";
  fs::create_directory(dir);
  for (const char* file : {"victim.box", "victim.vyn", "victim.box.kept-20270115T080000Z", "away.txt"}) {
    WriteBytes((dir / file).string(), "bytes");
  }
  fs::create_symlink(dir / "victim.box", dir / "greeting.txt");
  for (const char* path : {"victim.box", "victim.vyn", "victim.box.kept-20270115T080000Z", "greeting.txt"}) {
    EXPECT_FALSE(FileInsideDirectory(path, dir.string())) << path;
    EXPECT_FALSE(FileInsideDirectory((dir / path).string(), dir.string())) << path;
  }
  EXPECT_EQ(FileInsideDirectory("away.txt", dir.string()).value_or(fs::path()).string(),
            fs::canonical(dir / "away.txt").string());
}

class SetAside : public ::testing::Test {
 protected:
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Write(const std::string& name, const std::string& bytes) { WriteBytes((dir_.path() / name).string(), bytes); }

  ScopedTempDir dir_;
  const std::time_t now_ = 1800000000;  // 2027-01-15 08:00:00 UTC
};

// Text, index and an unfinished rewrite's files are kept under names no
// account's mailbox has; another account's files and the lock files stay.
TEST_F(SetAside, MovesEveryMailFileOfTheNameAsideAndNeverReplacesAKeptOne) {
  for (const char* file : {"bob.box", "bob.vyn", "bob.knl", "bob.tad", "bobby.box", "bob.box.kept-20270115T080000Z"}) {
    Write(file, std::string("bytes of ") + file);
  }
  const SetAsideResult result = SetAsideEarlierMailbox(dir_.path().string(), "bob", LockWait::Once(), now_);
  ASSERT_TRUE(result.status.ok());
  EXPECT_EQ(result.kept.size(), 4u);
  EXPECT_THAT(Files(), ElementsAre("bob.box.kept-20270115T080000Z", "bob.box.kept-20270115T080000Z-2",
                                   "bob.knl.kept-20270115T080000Z-2", "bob.lck", "bob.pop",
                                   "bob.tad.kept-20270115T080000Z-2", "bob.vyn.kept-20270115T080000Z-2", "bobby.box"));
  EXPECT_EQ(ReadBytes((dir_.path() / "bob.box.kept-20270115T080000Z").string()),
            "bytes of bob.box.kept-20270115T080000Z");
  EXPECT_EQ(ReadBytes((dir_.path() / "bob.box.kept-20270115T080000Z-2").string()), "bytes of bob.box");

  // Nothing left to move: nothing is locked or made.
  const std::vector<std::string> before = Files();
  EXPECT_TRUE(SetAsideEarlierMailbox(dir_.path().string(), "carol", LockWait::Once(), now_).status.ok());
  EXPECT_TRUE(SetAsideEarlierMailbox((dir_.path() / "missing").string(), "bob", LockWait::Once(), now_).status.ok());
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(SetAsideEarlierMailbox(dir_.path().string(), "../bob", LockWait::Once(), now_).status.error,
            StoreError::kInvalidName);
}

// A directory or link of a mail file's name (another domain's directory kept
// in this one, say) is no mail an earlier account left: it stays, so does
// what it leads to, and the caller hears that the name cannot be handed to a
// new account; nothing else is moved, locked or made either.
TEST_F(SetAside, LeavesADirectoryOrLinkOfTheNameAloneAndRefuses) {
  Write("elsewhere.box", "other mail");
  fs::create_directory(dir_.path() / "elsewhere");
  Write("elsewhere/postmaster.box", "another domain's mail");
  const std::vector<std::pair<const char*, std::function<void()>>> holders{
      {"directory", [&] { fs::create_directory(dir_.path() / "kid.box"); }},
      {"link to a file", [&] { fs::create_symlink(dir_.path() / "elsewhere.box", dir_.path() / "kid.vyn"); }},
      {"link to a directory",
       [&] { fs::create_directory_symlink(dir_.path() / "elsewhere", dir_.path() / "kid.box"); }},
  };
  for (const auto& [kind, make] : holders) {
    SCOPED_TRACE(kind);
    make();
    Write("kid.knl", "an unfinished index");
    const std::vector<std::string> before = Files();
    const SetAsideResult result = SetAsideEarlierMailbox(dir_.path().string(), "kid", LockWait::Once(), now_);
    EXPECT_EQ(result.status.error, StoreError::kIo);
    EXPECT_TRUE(result.kept.empty());
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(ReadBytes((dir_.path() / "elsewhere.box").string()), "other mail");
    EXPECT_EQ(ReadBytes((dir_.path() / "elsewhere" / "postmaster.box").string()), "another domain's mail");
    for (const char* name : {"kid.box", "kid.vyn"}) fs::remove(dir_.path() / name);
  }
}

// A POP3 session of the earlier account (its maildrop lock) or a delivery (the
// mailbox lock) still at work: nothing is moved, and the caller hears kBusy.
TEST_F(SetAside, ABusyMailboxIsLeftAsItIs) {
  Write("bob.box", "mail");
  const MailboxFile mailbox = *MailboxFile::For(dir_.path().string(), "bob");
  for (const bool maildrop : {true, false}) {
    SCOPED_TRACE(maildrop);
    MailboxLock held;
    ASSERT_TRUE((maildrop ? held.AcquireMaildrop(mailbox, LockWait::Once())
                          : held.Acquire(mailbox, MailboxLock::Mode::kShared, LockWait::Once()))
                    .ok());
    const SetAsideResult result = SetAsideEarlierMailbox(dir_.path().string(), "bob", LockWait::Once(), now_);
    EXPECT_EQ(result.status.error, StoreError::kBusy);
    EXPECT_TRUE(result.kept.empty());
    EXPECT_EQ(ReadBytes(mailbox.TextPath()), "mail");
  }
}

}  // namespace
}  // namespace ostrane::testing
