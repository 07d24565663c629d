/*
 * Gives a file descriptor one owner that closes it on Reset, destruction or move assignment, while
 * Release hands it over without closing. The read and write helpers loop over pread, pwrite and
 * write, retrying after EINTR and continuing after short transfers, and report failure as false or
 * -1 with errno set. CopyBytes is built from these and moves data through a 64 KiB buffer. The
 * remaining helpers flush a directory, test a descriptor's file system type and split a path's
 * directory part.
 */
#include "mailstore/FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace ostrane {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int FileHandle::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void FileHandle::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

// Writes every byte with `writeSome` (a write or a pwrite at the running
// offset), taking interruptions and short writes in stride.
template <class WriteSome>
bool WriteEvery(const void* data, std::size_t size, WriteSome writeSome) {
  const char* p = static_cast<const char*>(data);
  std::int64_t done = 0;
  while (size > 0) {
    // `done` lets the pwrite variant continue at `offset + done`.
    ssize_t n = writeSome(p, size, done);
    if (n < 0) {
      // An interrupted call writes nothing, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes would loop forever, so it becomes EIO.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    done += n;
  }
  return true;
}

}  // namespace

bool WriteAllAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  return WriteEvery(data, size, [&](const char* p, std::size_t left, std::int64_t done) {
    return ::pwrite(fd, p, left, offset + done);
  });
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  return WriteEvery(data, size,
                    [&](const char* p, std::size_t left, std::int64_t /*done*/) { return ::write(fd, p, left); });
}

std::int64_t ReadAllAt(int fd, void* data, std::size_t size, std::int64_t offset) {
  char* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // Each read continues at the offset where the last one stopped.
    ssize_t n = ::pread(fd, p + done, size - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file ends the loop with a short count, which the caller must check.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t FileLength(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool CopyBytes(int from, std::int64_t fromOffset, int to, std::int64_t toOffset, std::int64_t count) {
  std::vector<char> buffer(64 * 1024);
  while (count > 0) {
    // The chunk is the smaller of the bytes left and 64 KiB: copying 100000 bytes takes a chunk of
    // 65536 and then one of 34464.
    std::size_t chunk = count < static_cast<std::int64_t>(buffer.size())
                            ? static_cast<std::size_t>(count)
                            : buffer.size();
    std::int64_t got = ReadAllAt(from, buffer.data(), chunk, fromOffset);
    if (got < 0) return false;
    // A source that ends before `count` is reported as EIO, as a partial copy.
    if (got == 0) {
      errno = EIO;
      return false;
    }
    if (!WriteAllAt(to, buffer.data(), static_cast<std::size_t>(got), toOffset)) return false;
    fromOffset += got;
    toOffset += got;
    count -= got;
  }
  return true;
}

bool SyncDirectory(const std::string& dir) {
  // O_DIRECTORY makes open fail on a non-directory, and the handle closes the descriptor on every
  // return.
  FileHandle handle(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle) return false;
  return ::fsync(handle.Get()) == 0;
}

bool FlushKeepsNewName(int fd) {
  constexpr decltype(statfs::f_type) kExt4 = 0xEF53;
  constexpr decltype(statfs::f_type) kXfs = 0x58465342;
  struct statfs fs {};
  // A failed fstatfs counts as not known, so callers flush the directory as well.
  if (::fstatfs(fd, &fs) != 0) return false;
  return fs.f_type == kExt4 || fs.f_type == kXfs;
}

std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  // "a.txt" gives "."; "/a" gives "/"; "/srv/a/b" gives "/srv/a".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace ostrane
