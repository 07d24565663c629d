#include "serverhost/ServerVersion.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ostrane {
namespace {

// The sample sits beside this test program, as a server's executable sits beside the server.
constexpr char kSample[] = "serverhost_version_sample";

TEST(ServerVersionTest, CommasBecomePointsAndBlanksStay) {
  EXPECT_EQ(ReadFileVersion(ostrane::testing::TestBinDir() / kSample), "2. 5. 0. 17");
}

TEST(ServerVersionTest, ReadsTheNamedFileBesideTheRunningProgram) {
  EXPECT_EQ(GetServerVersion(kSample), "2. 5. 0. 17");
  EXPECT_EQ(GetServerVersion("no-such-program"), kUnknownVersion);
}

TEST(ServerVersionTest, FileWithoutRecordIsUnknown) {
  ostrane::testing::ScopedTempDir dir;
  std::ofstream(dir.path() / "plain") << "no record here";
  EXPECT_EQ(ReadFileVersion(dir.path() / "plain"), "??.??.??");
  EXPECT_EQ(ReadFileVersion("/proc/self/exe"), "??.??.??");  // test programs carry none
  EXPECT_EQ(ReadFileVersion(dir.path() / "missing"), "??.??.??");
}

}  // namespace
}  // namespace ostrane
