/*
 * Answers questions about processes from kernel interfaces. A sock_diag netlink dump of Unix
 * sockets is matched by device and inode to one socket file, and the /proc/net TCP tables give
 * listening sockets; each yields a list of socket inodes. HoldsSocket checks a pid's /proc
 * descriptor links against such a list, while ProcessUser and RunsProgram read that pid's status
 * and exe entries.
 */
#include "platform/ipc/SocketOwner.h"

#include "platform/diag/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ostrane::ipc {
namespace {

namespace fs = std::filesystem;

fs::path ProcPath(pid_t pid) { return fs::path("/proc") / std::to_string(pid); }

// The kernel reports a socket file's device in its own encoding (major in the
// upper 12 bits, minor in the lower 20), stat() in the user-space one.
dev_t FromKernelDev(std::uint32_t dev) { return makedev(dev >> 20, dev & 0xfffff); }

// Header and request are sent together as one message, and nlmsg_len covers both.
struct DumpRequest {
  nlmsghdr header;
  unix_diag_req request;
};

// Asks for every Unix socket of this network namespace with the file it is bound to.
bool SendDump(int fd) {
  DumpRequest message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.header.nlmsg_seq = 1;
  message.request.sdiag_family = AF_UNIX;
  // Every state bit is set, so bound sockets are reported whatever their state.
  message.request.udiag_states = ~0u;
  // Asks for the attribute carrying the bound file's device and inode.
  message.request.udiag_show = UDIAG_SHOW_VFS;
  // A zeroed netlink address with nl_pid 0 addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  return ::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
         static_cast<ssize_t>(sizeof message);
}

// The file one reported socket is bound to, when it carries that attribute.
std::optional<unix_diag_vfs> BoundFile(const nlmsghdr* header) {
  const auto* reply = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
  const std::size_t payload = header->nlmsg_len - NLMSG_LENGTH(sizeof *reply);
  if (header->nlmsg_len < NLMSG_LENGTH(sizeof *reply)) return std::nullopt;
  // Attributes follow the fixed unix_diag_msg. RTA_NEXT shrinks left, and RTA_OK stops at the end
  // or at a malformed attribute.
  const auto* attribute = reinterpret_cast<const rtattr*>(reply + 1);
  unsigned int left = static_cast<unsigned int>(payload);
  for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
    // The length check keeps the copy inside the attribute.
    if (attribute->rta_type == UNIX_DIAG_VFS && RTA_PAYLOAD(attribute) >= sizeof(unix_diag_vfs)) {
      unix_diag_vfs vfs;
      std::memcpy(&vfs, RTA_DATA(attribute), sizeof vfs);
      return vfs;
    }
  }
  return std::nullopt;
}

// The inodes of the listening sockets in one of the kernel's TCP tables, whose
// lines read "sl local remote state tx:rx tr:when retransmits uid timeout inode ...".
void AddListeningSockets(const char* table, std::vector<std::uint64_t>& sockets) {
  constexpr std::string_view kListen = "0A";
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    std::uint64_t inode = 0;
    // The inode is the tenth field. Lines that do not parse, are not in state kListen, or carry
    // inode 0 are skipped.
    if (fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode &&
        state == kListen && inode != 0) {
      sockets.push_back(inode);
    }
  }
}

}  // namespace

std::vector<std::uint64_t> SocketsBoundTo(const fs::path& path) {
  std::vector<std::uint64_t> sockets;
  struct stat file {};
  // lstat does not follow a symlink, so only a socket file at the path itself is matched.
  if (::lstat(path.c_str(), &file) != 0 || !S_ISSOCK(file.st_mode)) return sockets;
  UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd || !SendDump(fd.Get())) return sockets;
  // A dump can span several receives, so reading continues until NLMSG_DONE.
  alignas(nlmsghdr) char buffer[32768];
  for (;;) {
    ssize_t got;
    do {
      got = ::recv(fd.Get(), buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    // A receive failure or end of data before NLMSG_DONE discards any partial result.
    if (got <= 0) return {};
    auto left = static_cast<unsigned int>(got);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
      if (header->nlmsg_type == NLMSG_DONE) return sockets;
      if (header->nlmsg_type == NLMSG_ERROR) return {};
      if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
      const auto vfs = BoundFile(header);
      // The kernel's inode field is 32 bits, so st_ino is cut to match, and the device is
      // converted to the user-space encoding.
      if (vfs && vfs->udiag_vfs_ino == static_cast<std::uint32_t>(file.st_ino) &&
          FromKernelDev(vfs->udiag_vfs_dev) == file.st_dev) {
        // udiag_ino is the socket's own inode, the number that /proc/<pid>/fd links show as
        // socket:[N].
        sockets.push_back(static_cast<const unix_diag_msg*>(NLMSG_DATA(header))->udiag_ino);
      }
    }
  }
}

bool HoldsSocket(pid_t pid, const std::vector<std::uint64_t>& sockets) {
  if (sockets.empty()) return false;
  std::error_code ec;
  // Fails, giving false, when the process has gone or its descriptors cannot be read.
  fs::directory_iterator it(ProcPath(pid) / "fd", ec);
  if (ec) return false;
  for (const auto& entry : it) {
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (ec || !target.starts_with("socket:[")) continue;
    try {
      // substr(8) skips "socket:[", and stoull stops at the closing bracket: "socket:[4711]" gives
      // 4711. A non-numeric value throws and is skipped.
      const std::uint64_t inode = std::stoull(target.substr(8));
      if (std::find(sockets.begin(), sockets.end(), inode) != sockets.end()) return true;
    } catch (const std::exception&) {
    }
  }
  return false;
}

bool HoldsListeningTcpSocket(pid_t pid) {
  std::vector<std::uint64_t> sockets;
  AddListeningSockets("/proc/net/tcp", sockets);
  AddListeningSockets("/proc/net/tcp6", sockets);
  return HoldsSocket(pid, sockets);
}

std::optional<uid_t> ProcessUser(pid_t pid) {
  std::ifstream status(ProcPath(pid) / "status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Uid:")) continue;
    unsigned long real = 0, effective = 0;
    // The Uid line lists real, effective, saved and filesystem ids, and only the first two are
    // read. "Uid:\t1000\t1000\t1000\t1000" gives 1000.
    if (std::sscanf(line.c_str() + 4, "%lu %lu", &real, &effective) != 2 || real != effective) return std::nullopt;
    return static_cast<uid_t>(real);
  }
  return std::nullopt;
}

bool RunsProgram(pid_t pid, const fs::path& executable) {
  std::error_code ec;
  // The kernel adds " (deleted)" to the exe link once the file is unlinked or replaced, so the
  // suffix is stripped before comparing.
  std::string running = fs::read_symlink(ProcPath(pid) / "exe", ec).string();
  if (ec) return false;
  constexpr std::string_view kReplaced = " (deleted)";
  if (running.ends_with(kReplaced)) running.resize(running.size() - kReplaced.size());
  // weakly_canonical resolves relative parts and symlinks, so the path compares with the kernel's
  // absolute link target.
  const fs::path expected = fs::weakly_canonical(executable, ec);
  return !ec && !running.empty() && fs::path(running) == expected;
}

}  // namespace ostrane::ipc
