// The administration server when the database is busy or cannot be written:
// each session waits on its own connection, so a locked database holds up only
// the command waiting for it, and a connection that failed is replaced by a
// fresh one at the next command.

#include "remoteadmin/server/tests/support/AdminClient.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"
#include "records/Database.h"
#include "testing/DatabaseLockHolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/mount.h>

namespace ostrane::dunmere::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using ExclusiveHolder = ostrane::testing::DatabaseLockHolder;

class AdminDatabaseTest : public DunmereTest {
 protected:
  // The driver gives up on a locked database after one second instead of ten.
  void ShortenLockWait() {
    std::stringstream ini;
    ini << std::ifstream(db_.OdbcIni()).rdbuf();
    std::string text = std::regex_replace(ini.str(), std::regex("Timeout *= *[0-9]+"), "Timeout = 1000");
    ASSERT_NE(text.find("Timeout = 1000"), std::string::npos) << text;
    std::ofstream(db_.OdbcIni()) << text;
  }

  static std::unique_ptr<AdminClient> LoggedInWithDomain() {
    auto client = std::make_unique<AdminClient>();
    EXPECT_THAT(client->Greeting(), StartsWith("+ "));
    client->Login();
    client->Lock(0, "example.test");
    return client;
  }
};

TEST_F(AdminDatabaseTest, ALockedDatabaseHoldsUpOnlyTheCommandWaitingForIt) {
  ShortenLockWait();
  StartDunmere();
  auto writer = LoggedInWithDomain();
  auto other = LoggedInWithDomain();

  ExclusiveHolder holder(db_.DatabaseFile(), 3s);
  ASSERT_TRUE(holder.Locked());
  ASSERT_TRUE(writer->SendRaw("ADDUSER bob pw 0\r\n"));
  // Meanwhile a new client is greeted and another session answers, while the
  // command waiting for the lock has not been answered yet.
  AdminClient newcomer;
  EXPECT_THAT(newcomer.Greeting(), StartsWith("+ "));
  EXPECT_THAT(other->Command("NOOP", 1), ElementsAre("+ OK"));
  EXPECT_EQ(writer->ReadLine(1ms), kNoLine);

  // The waiting command fails with the driver's text once its wait is over ...
  std::string refusal = writer->ReadLine();
  EXPECT_THAT(refusal, StartsWith("- "));
  EXPECT_THAT(refusal, HasSubstr("locked"));
  EXPECT_EQ(Value("SELECT count(*) FROM Users WHERE UserName = 'bob'"), "0");
  // ... and succeeds once the lock is gone.
  holder.Release();
  EXPECT_THAT(writer->Command("ADDUSER bob pw 0", 1), ElementsAre("+ User added successfully."));
  EXPECT_EQ(Value("SELECT count(*) FROM Users WHERE UserName = 'bob'"), "1");
}

TEST_F(AdminDatabaseTest, ADatabaseReadOnlyAtFirstUseIsWrittenOnceItIsWritable) {
  StartDunmere();
  // Another program has the database open, so its journal files exist and a
  // connection made now can read it, but not write it: its directory is
  // read-only (a mount in this test's own mount namespace).
  CDatabase other;
  other.OpenEx("DSN=Ostrane", CDatabase::noOdbcDialog);
  ASSERT_EQ(Value("SELECT count(*) FROM Users"), "2");
  const std::string directory = db_.Root().string();
  ASSERT_EQ(::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

  auto client = LoggedInWithDomain();
  EXPECT_THAT(client->Command("ADDUSER bob pw 0", 1), ElementsAre(HasSubstr("readonly")));

  ASSERT_EQ(::umount2(directory.c_str(), MNT_DETACH), 0);
  EXPECT_THAT(client->Command("ADDUSER bob pw 0", 1), ElementsAre("+ User added successfully."));
  EXPECT_EQ(Value("SELECT count(*) FROM Users WHERE UserName = 'bob'"), "1");
}

}  // namespace
}  // namespace ostrane::dunmere::testing
