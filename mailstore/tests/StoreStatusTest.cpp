// Which store failures may pass if tried again: the SMTP server answers those
// with a temporary code, so the sender keeps the message.

#include "mailstore/MailboxFile.h"
#include "mailstore/MailboxLock.h"
#include "mailstore/StoreStatus.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace ostrane {
namespace {

TEST(StoreStatusTest, TemporaryFailuresAreTheOnesThatMayPass) {
  struct Case {
    StoreStatus status;
    bool temporary;
  };
  const Case cases[] = {
      {StoreStatus::Fail(StoreError::kBusy), true},
      {StoreStatus::Fail(StoreError::kIo, ENOSPC), true},
      {StoreStatus::Fail(StoreError::kIo, EDQUOT), true},
      {StoreStatus::Fail(StoreError::kIo, EIO), true},
      {StoreStatus::Fail(StoreError::kIo, EMFILE), true},
      {StoreStatus::Fail(StoreError::kSourceUnreadable, ENFILE), true},
      {StoreStatus::Fail(StoreError::kIo, ENOENT), true},
      {StoreStatus::Fail(StoreError::kIo, ENOTDIR), true},
      {StoreStatus::Fail(StoreError::kIo, EISDIR), false},
      {StoreStatus::Fail(StoreError::kIo, EACCES), false},
      {StoreStatus::Fail(StoreError::kSourceUnreadable, ENOENT), false},
      {StoreStatus::Fail(StoreError::kDamaged), false},
      {StoreStatus::Fail(StoreError::kTooLarge), false},
      {StoreStatus::Fail(StoreError::kInvalidName), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTemporary(c.status), c.temporary) << StoreErrorName(c.status.error) << " errno " << c.status.sysError;
  }
}

// The maildrop lock is a lock of its own: held, it keeps a second holder out
// but not an appender, which takes the mailbox lock.
TEST(StoreStatusTest, MaildropLockStandsBesideTheMailboxLock) {
  testing::ScopedTempDir dir;
  auto mailbox = MailboxFile::For(dir.path().string(), "user");
  ASSERT_TRUE(mailbox);
  MailboxLock session;
  ASSERT_TRUE(session.AcquireMaildrop(*mailbox, LockWait::Once()).ok());
  MailboxLock second;
  EXPECT_EQ(second.AcquireMaildrop(*mailbox, LockWait::Once()).error, StoreError::kBusy);
  MailboxLock appender;
  EXPECT_TRUE(appender.Acquire(*mailbox, MailboxLock::Mode::kExclusive, LockWait::Once()).ok());
  session.Release();
  EXPECT_TRUE(second.AcquireMaildrop(*mailbox, LockWait::Once()).ok());
}

}  // namespace
}  // namespace ostrane
