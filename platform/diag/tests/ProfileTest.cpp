/*
 * Tests Profile's text file format and its rules through its public calls. Values are written,
 * saved, and read back by a second Profile on the same file. Damaged input is read back as
 * fallbacks or partial values. Names the format cannot hold are refused. A save combines changes
 * with values another writer stored, and a save that fails partway through leaves the old file
 * whole. Each test runs in an isolated run environment that names the file.
 */
#include "platform/diag/Profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "testing/TestEnvironment.h"

namespace ostrane {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lowers the size a file of this process may grow to (writes past it fail
// with EFBIG instead of raising SIGXFSZ) for the scope.
class ScopedFileSizeLimit {
 public:
  // SIGXFSZ is ignored first so that a write past the lowered limit fails with EFBIG and does not
  // end the test process; the hard limit is kept as it was.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit lowered{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Puts back the old limit before the old SIGXFSZ handler, so a write in between cannot raise a
  // signal that the old handler would act on.
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

class ProfileTest : public ::testing::Test {
 protected:
  testing::IsolatedRunEnvironment env_;
  // Declared after env_, so it is computed once the isolated environment has been built.
  std::filesystem::path file_ = ProfileFile("kitprofile");
};

TEST_F(ProfileTest, ValuesKeepTheirNamesAndEncodingsAndLandInOneWrite) {
  Profile profile(file_);
  EXPECT_TRUE(profile.WriteInt("Tolm-Bar0", "Style", 0x50002804));
  EXPECT_TRUE(profile.WriteInt("Tolm-Bar0", "XPos", -5));
  EXPECT_TRUE(profile.WriteString("Tolm-Bar0", "Title", "a\\b\nc\rd"));
  EXPECT_TRUE(profile.WriteBinary("Tolm-Bar0", "Buttons", {0x01, 0xE1, 0x00, 0x00, 0xFF}));
  EXPECT_TRUE(profile.WriteInt("Tolm-Summary", "Bar#0", 1));
  EXPECT_FALSE(std::filesystem::exists(file_));  // nothing until Save
  ASSERT_TRUE(profile.Save());
  // Integers are written in decimal (0x50002804 is 1342187524). A backslash becomes "\\\\" and a
  // newline "\\n". Bytes become upper-case hex pairs. Every section ends with a blank line.
  EXPECT_EQ(ReadFile(file_),
            "[Tolm-Bar0]\nStyle=1342187524\nXPos=-5\nTitle=a\\\\b\\nc\\rd\nButtons=01E10000FF\n\n"
            "[Tolm-Summary]\nBar#0=1\n\n");

  Profile again(file_);
  // Section and value names match without regard to case.
  EXPECT_EQ(again.GetInt("tolm-bar0", "STYLE", 0), 0x50002804);
  EXPECT_EQ(again.GetInt("Tolm-Bar0", "XPos", 0), -5);
  EXPECT_EQ(again.GetString("Tolm-Bar0", "Title"), "a\\b\nc\rd");
  EXPECT_EQ(again.GetBinary("Tolm-Bar0", "Buttons"), (std::vector<std::uint8_t>{0x01, 0xE1, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(again.GetInt("Tolm-Bar0", "Missing", 7), 7);
  EXPECT_FALSE(again.GetBinary("Tolm-Bar0", "Missing"));
}

TEST_F(ProfileTest, DamagedValuesTakeTheirFallbackOrAsMuchAsIsWhole) {
  std::filesystem::create_directories(file_.parent_path());
  std::ofstream(file_) << "junk before any section\n[S]\nA=12x\nB=99999999999\nC=4294967295\nD=\n"
                          "Hex=0102z3\nOdd=010\nEsc=x\\qy\\\n=nameless\n[broken\n";
  Profile profile(file_);
  const struct {
    const char* name;
    int expected;
  } ints[] = {{"A", -1}, {"B", -1}, {"C", -1 /* 0xFFFFFFFF keeps its bits */}, {"D", -1}};
  for (const auto& c : ints) EXPECT_EQ(profile.GetInt("S", c.name, -1), c.expected) << c.name;
  EXPECT_EQ(profile.GetInt("S", "C", 0), -1);
  // Hex is taken pair by pair up to the first bad pair or an odd digit left over: "0102z3" gives
  // {1, 2} and "010" gives {1}.
  EXPECT_EQ(profile.GetBinary("S", "Hex"), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(profile.GetBinary("S", "Odd"), (std::vector<std::uint8_t>{1}));
  // An unknown escape and a trailing backslash are kept as they stand.
  EXPECT_EQ(profile.GetString("S", "Esc"), "x\\qy\\");
}

TEST_F(ProfileTest, NamesTheFileCannotHoldAreRefused) {
  Profile profile(file_);
  EXPECT_FALSE(profile.WriteInt("", "A", 1));
  EXPECT_FALSE(profile.WriteInt("A]", "A", 1));
  EXPECT_FALSE(profile.WriteInt("A\nB", "A", 1));
  EXPECT_FALSE(profile.WriteString("S", "A=B", "x"));
  EXPECT_FALSE(profile.WriteBinary("S", "[A", {}));
  // Refused writes leave nothing to save.
  EXPECT_FALSE(profile.HasUnsavedChanges());
}

TEST_F(ProfileTest, EmptiedAndRemovedSectionsLeaveNoOldValuesAndOtherWritersKeepTheirs) {
  {
    Profile first(file_);
    first.WriteString("P-Bar0", "Title", "old");
    first.WriteInt("P-Bar0", "BarID", 1);
    first.WriteInt("P-Bar1", "BarID", 2);
    first.WriteString("Recent File List", "File1", "/tmp/a.tolm");
    ASSERT_TRUE(first.Save());
  }
  Profile mine(file_);
  // Another writer stores a value after this profile was read.
  Profile other(file_);
  other.WriteString("Recent File List", "File2", "/tmp/b.tolm");
  ASSERT_TRUE(other.Save());

  mine.EmptySection("P-Bar0");
  mine.WriteInt("P-Bar0", "BarID", 3);
  mine.RemoveSection("p-bar1");
  EXPECT_EQ(mine.GetRaw("P-Bar0", "Title"), std::nullopt);
  ASSERT_TRUE(mine.Save());
  // The saved file keeps File2, stored by the other Profile after mine read the file. It loses
  // P-Bar1, removed under a lower-case name, and Title, emptied from P-Bar0.
  EXPECT_EQ(ReadFile(file_), "[P-Bar0]\nBarID=3\n\n[Recent File List]\nFile1=/tmp/a.tolm\nFile2=/tmp/b.tolm\n\n");
}

TEST_F(ProfileTest, AFailedWriteLeavesTheOldFileWhole) {
  Profile first(file_);
  first.WriteInt("S", "A", 1);
  ASSERT_TRUE(first.Save());
  const std::string before = ReadFile(file_);

  Profile second(file_);
  second.WriteInt("S", "A", 2);
  {
    // No file of this process may grow past a few bytes: the new content
    // cannot be written.
    const ScopedFileSizeLimit limit(4);
    EXPECT_FALSE(second.Save());
  }
  EXPECT_TRUE(second.HasUnsavedChanges());
  EXPECT_EQ(ReadFile(file_), before);
  // The change stays pending after the failed save, so saving again once the limit is lifted
  // writes it.
  EXPECT_TRUE(second.Save());
  EXPECT_EQ(Profile(file_).GetInt("S", "A", 0), 2);
}

}  // namespace
}  // namespace ostrane
