// Opening files to read them without ever waiting: only regular files open.

#include "platform/base/RegularFile.h"

#include "testing/Fifo.h"
#include "testing/TestEnvironment.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>

namespace ostrane {
namespace {

namespace fs = std::filesystem;

TEST(RegularFileTest, OnlyRegularFilesOpenAndNothingWaits) {
  ostrane::testing::ScopedTempDir dir;
  std::ofstream(dir.path() / "log") << "content";
  fs::create_symlink("log", dir.path() / "link");
  fs::create_directory(dir.path() / "folder");
  // Were the FIFO opened the blocking way, its watcher would let the open go
  // on, and the open would then succeed: the case fails rather than hangs.
  ostrane::testing::Fifo fifo(dir.path() / "fifo", "");

  struct Case {
    fs::path path;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {dir.path() / "log", 0},         {dir.path() / "link", 0},          {fifo.path(), ENXIO},
      {dir.path() / "folder", EISDIR}, {"/dev/null", ENXIO},               {dir.path() / "missing", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    errno = 0;
    const int fd = OpenRegularFileForReading(c.path);
    if (c.error != 0) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
      continue;
    }
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads wait for their bytes as usual
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char bytes[16] = {};
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), 7);
    ::close(fd);
  }
  EXPECT_EQ(fifo.Releases(), 0);
}

}  // namespace
}  // namespace ostrane
