// A domain directory's stored form, what counts as one directory, and mail an
// earlier account left, moved aside before a new account of its name is added.

#include "mailstore/DomainDirectory.h"
#include "mailstore/MailboxLock.h"
#include "mailstore/MailboxSetAside.h"
#include "mailstore/tests/StoreTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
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
