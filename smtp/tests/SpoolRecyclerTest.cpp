// Empty spool files handed from one session to the next.

#include "smtp/SpoolRecycler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace ostrane {
namespace {

namespace fs = std::filesystem;

class SpoolRecyclerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("spool-recycler-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Spool(const char* dir, int thread, const std::string& text = "message") {
    std::string path = (root_ / dir / (std::to_string(thread) + ".xob")).string();
    std::ofstream(path) << text;
    return path;
  }
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  fs::path root_;
};

// A kept spool is emptied and goes, under the new name, to the next session
// of its own directory only; the same file (no new one is made).
TEST_F(SpoolRecyclerTest, KeptSpoolIsEmptiedAndRenamedForTheNextSessionOfItsDirectory) {
  SpoolRecycler recycler;
  const std::string first = Spool("a", 2);
  const ino_t inode = Inode(first);
  recycler.Keep(first);
  EXPECT_EQ(fs::file_size(first), 0u);

  const std::string other = (root_ / "b" / "3.xob").string();
  EXPECT_FALSE(recycler.Claim(other));
  const std::string next = (root_ / "a" / "4.xob").string();
  ASSERT_TRUE(recycler.Claim(next));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(Inode(next), inode);
  EXPECT_FALSE(recycler.Claim((root_ / "a" / "5.xob").string()));  // taken once only
}

// The next session of a kept file's own thread gets that very file back, not
// another thread's renamed: the others stay kept under their names.
TEST_F(SpoolRecyclerTest, AThreadsNextSessionTakesBackItsOwnSpool) {
  SpoolRecycler recycler;
  const std::string mine = Spool("a", 7), other = Spool("a", 8);
  const ino_t inode = Inode(mine);
  recycler.Keep(other);
  recycler.Keep(mine);
  recycler.Keep(Spool("b", 7));
  ASSERT_TRUE(recycler.Claim(other));
  ASSERT_TRUE(recycler.Claim(mine));
  EXPECT_EQ(Inode(mine), inode);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(recycler.KeptCount(), 1u);  // the other directory's
}

// A kept file someone removed meanwhile is skipped; a closed recycler deletes
// what it kept and what it is given later; beyond the bound files are deleted.
TEST_F(SpoolRecyclerTest, VanishedClosedAndSurplusSpoolsAreDeleted) {
  {
    SpoolRecycler recycler;
    const std::string gone = Spool("a", 2);
    recycler.Keep(gone);
    fs::remove(gone);
    EXPECT_FALSE(recycler.Claim((root_ / "a" / "3.xob").string()));
    EXPECT_EQ(recycler.KeptCount(), 0u);

    recycler.Keep(Spool("a", 4));
    recycler.Close();
    recycler.Keep(Spool("a", 5));
    EXPECT_TRUE(fs::is_empty(root_ / "a"));
  }
  SpoolRecycler bounded;
  for (std::size_t i = 0; i < SpoolRecycler::kMostKept + 3; ++i) bounded.Keep(Spool("b", static_cast<int>(i) + 10));
  EXPECT_EQ(bounded.KeptCount(), SpoolRecycler::kMostKept);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "b")) ++files;
  EXPECT_EQ(files, SpoolRecycler::kMostKept);
  bounded.Close();
  EXPECT_TRUE(fs::is_empty(root_ / "b"));
}

}  // namespace
}  // namespace ostrane
