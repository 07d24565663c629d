#include "platform/ipc/WindowEndpoint.h"

#include "platform/base/Paths.h"
#include "platform/ipc/Process.h"
#include "platform/ipc/UnixDatagram.h"
#include "platform/loop/EventLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrane {
namespace {

namespace fs = std::filesystem;

// One posted message on the wire; sender and receiver share the machine.
struct WireMessage {
  std::uint32_t message;
  std::uint32_t reserved;
  std::uint64_t wParam;
  std::int64_t lParam;
};
static_assert(sizeof(WireMessage) == 24);

constexpr char kSeparator = '@';  // never produced by SafeObjectName
constexpr const char* kSocketSuffix = ".sock";
constexpr const char* kRecordSuffix = ".title";

fs::path WindowsDir() { return RunDir() / "windows"; }

std::string TitleHash(const std::string& title) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : title) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// "<safe title>@<hash of the exact title>@" starts the names of every endpoint of a title.
std::string TitlePrefix(const std::string& title) {
  return SafeObjectName(title) + kSeparator + TitleHash(title) + kSeparator;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

struct Registration {
  std::string title;
  long long stamp = 0;  // registration time: nanoseconds of the machine's monotonic clock
};

constexpr std::size_t kMaxRecord = 64 * 1024;  // a stamp and a title; anything longer is not ours

// The whole of a small regular file, nullopt when it cannot be read. Anybody
// may have put a link, a FIFO or a device under a record's name: none of them
// is opened as the record (a FIFO's open would wait for a writer).
std::optional<std::string> ReadSmallFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  char buffer[512];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() <= kMaxRecord) {
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (got < 0 || content.size() > kMaxRecord) return std::nullopt;
  return content;
}

std::optional<Registration> ReadRecord(const fs::path& record) {
  auto read = ReadSmallFile(record);
  if (!read) return std::nullopt;
  const std::string& content = *read;
  auto newline = content.find('\n');
  if (newline == std::string::npos) return std::nullopt;
  Registration registration;
  try {
    registration.stamp = std::stoll(content.substr(0, newline));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  registration.title = content.substr(newline + 1);
  return registration;
}

// The windows directory is open to every user, so the record is written under
// a fresh name nobody can have made beforehand (never through a link or into a
// file found there) and then renamed over whatever holds its name.
void WriteRecord(const fs::path& record, const std::string& title) {
  auto stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
  std::string aside = record.string() + ".new.XXXXXX";
  const int fd = ::mkostemp(aside.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot write window record " + record.string() + ": " + std::strerror(errno));
  const std::string content = std::to_string(stamp) + '\n' + title;
  bool written = ::fchmod(fd, 0644) == 0;  // every user's programs look windows up
  for (std::size_t done = 0; written && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(aside.c_str(), record.c_str()) != 0) {
    ::unlink(aside.c_str());
    throw std::runtime_error("cannot write window record " + record.string());
  }
}

// The owner's pid from "<prefix><pid>@<sequence>.sock", 0 when the name has another form.
pid_t OwnerFromName(const std::string& stem) {
  auto last = stem.rfind(kSeparator);
  if (last == std::string::npos || last == 0) return 0;
  auto before = stem.rfind(kSeparator, last - 1);
  if (before == std::string::npos) return 0;
  try {
    long pid = std::stol(stem.substr(before + 1, last - before - 1));
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// A window lives while its socket takes connections. When the socket cannot be probed
// (another user's window, for instance), the owner's process decides.
bool IsLive(const WindowRef& window) {
  switch (ipc::ProbeDatagramSocket(window.endpoint)) {
    case ipc::Liveness::kAlive:
      return true;
    case ipc::Liveness::kDead:
      return false;
    case ipc::Liveness::kUnknown:
      break;
  }
  return ipc::IsProcessAlive(window.ownerPid);
}

// Every live window whose title matches, newest first.
template <typename Matches>
std::vector<WindowRef> FindAll(const std::string& namePrefix, Matches matches) {
  std::error_code ec;
  fs::directory_iterator it(WindowsDir(), ec);
  if (ec) return {};
  std::vector<std::pair<long long, WindowRef>> found;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(namePrefix) || !name.ends_with(kSocketSuffix)) continue;
    const std::string stem = name.substr(0, name.size() - std::char_traits<char>::length(kSocketSuffix));
    fs::path record = entry.path().parent_path() / (stem + kRecordSuffix);
    auto registration = ReadRecord(record);
    if (!registration || !matches(registration->title)) continue;
    WindowRef ref{entry.path(), OwnerFromName(stem), registration->title};
    if (!IsLive(ref)) {
      // The owner has gone: the window no longer exists.
      fs::remove(entry.path(), ec);
      fs::remove(record, ec);
      continue;
    }
    found.emplace_back(registration->stamp, std::move(ref));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second.endpoint > b.second.endpoint;
  });
  std::vector<WindowRef> windows;
  for (auto& [stamp, ref] : found) windows.push_back(std::move(ref));
  return windows;
}

template <typename Matches>
std::optional<WindowRef> FindNewest(const std::string& namePrefix, Matches matches) {
  auto windows = FindAll(namePrefix, matches);
  if (windows.empty()) return std::nullopt;
  return std::move(windows.front());
}

std::atomic<unsigned> endpointSequence{0};

}  // namespace

std::optional<WindowRef> FindWindow(const std::string& title) {
  return FindNewest(TitlePrefix(title), [&](const std::string& found) { return found == title; });
}

std::optional<WindowRef> FindOwnWindow(const std::string& title) {
  const uid_t self = ::geteuid();
  // The kernel sets a socket's owner at bind and only root changes it; the
  // record beside it must be this user's too, so that another user cannot
  // give one of this user's sockets a title of their choosing.
  auto ownedBySelf = [self](const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == self;
  };
  for (WindowRef& window : FindAll(TitlePrefix(title), [&](const std::string& found) { return found == title; })) {
    fs::path record = window.endpoint;
    record.replace_extension();
    record += kRecordSuffix;
    if (ownedBySelf(window.endpoint) && ownedBySelf(record)) return std::move(window);
  }
  return std::nullopt;
}

std::optional<WindowRef> FindWindowNoCase(const std::string& title) {
  return FindNewest("", [&](const std::string& found) { return EqualNoCase(found, title); });
}

std::vector<WindowRef> FindWindowsNoCase(const std::string& title) {
  return FindAll("", [&](const std::string& found) { return EqualNoCase(found, title); });
}

bool PostMessage(const WindowRef& window, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (window.endpoint.empty()) return false;
  WireMessage wire{static_cast<std::uint32_t>(message), 0, static_cast<std::uint64_t>(wParam),
                   static_cast<std::int64_t>(lParam)};
  return ipc::SendDatagram(window.endpoint, &wire, sizeof wire, kPostRoomWait);
}

pid_t GetWindowThreadProcessId(const WindowRef& window) {
  if (window.endpoint.empty()) return 0;
  return IsLive(window) ? window.ownerPid : 0;
}

WindowEndpoint::WindowEndpoint(const std::string& title) : title_(title) {
  const fs::path dir = WindowsDir();
  EnsureDirectory(dir);
  const std::string stem = TitlePrefix(title) + std::to_string(::getpid()) + kSeparator +
                           std::to_string(endpointSequence.fetch_add(1));
  path_ = dir / (stem + kSocketSuffix);
  recordPath_ = dir / (stem + kRecordSuffix);
  ipc::SocketAddress(path_);  // throws before anything is created when the path does not fit
  // The record comes first: a socket that can be found always has its title beside it.
  WriteRecord(recordPath_, title);
  try {
    fd_ = ipc::BindDatagramSocket(path_);
  } catch (...) {
    std::error_code ec;
    fs::remove(recordPath_, ec);
    throw;
  }
}

WindowEndpoint::~WindowEndpoint() {
  Detach();
  ::close(fd_);
  std::error_code ec;
  fs::remove(path_, ec);
  fs::remove(recordPath_, ec);
}

bool WindowEndpoint::Receive(Msg& m) {
  for (;;) {
    unsigned char buffer[sizeof(WireMessage) + 8];
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got != static_cast<ssize_t>(sizeof(WireMessage))) continue;  // not one of ours: dropped
    WireMessage wire;
    std::memcpy(&wire, buffer, sizeof wire);
    m.target = nullptr;
    m.message = wire.message;
    m.wParam = static_cast<WPARAM>(wire.wParam);
    m.lParam = static_cast<LPARAM>(wire.lParam);
    return true;
  }
}

void WindowEndpoint::AttachTo(EventLoop& loop, MessageTarget* target) {
  Detach();
  loop_ = &loop;
  loop.WatchFd(fd_, EPOLLIN, [this, target](std::uint32_t) {
    Msg m{};
    while (Receive(m)) {
      m.target = target;
      loop_->Post(m);
    }
  });
}

void WindowEndpoint::Detach() {
  if (loop_ == nullptr) return;
  loop_->UnwatchFd(fd_);
  loop_ = nullptr;
}

}  // namespace ostrane
