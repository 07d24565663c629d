/*
 * Looks a name up in a hosts file. The file is read up to kHostsFileMost bytes, and on each line
 * the first word, when it parses as IPv4, is returned if any later word matches the name.
 */
#include "smtp/resolver/HostsFile.h"

#include "platform/base/RegularFile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <sstream>
#include <unistd.h>

namespace ostrane {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string WithoutTrailingDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// Reads 8 KiB chunks until end of file, an error, or at least kHostsFileMost bytes, then cuts the
// text to that bound. An open failure gives an empty text and so no addresses.
std::string ReadBounded(const std::filesystem::path& file) {
  const int fd = OpenRegularFileForReading(file);
  if (fd < 0) return {};
  std::string text;
  char buffer[8192];
  while (text.size() < kHostsFileMost) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (text.size() > kHostsFileMost) text.resize(kHostsFileMost);
  return text;
}

}  // namespace

std::vector<std::string> HostsFileAddresses(const std::string& name, const std::filesystem::path& file) {
  const std::string wanted = Lower(WithoutTrailingDot(name));
  std::vector<std::string> addresses;
  if (wanted.empty()) return addresses;
  std::istringstream lines(ReadBounded(file));
  std::string line;
  while (std::getline(lines, line)) {
    // Everything from "#" on is dropped, so a line starting with it yields no words and is
    // skipped.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string address;
    if (!(words >> address)) continue;
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) continue;  // IPv6 and junk lines
    for (std::string alias; words >> alias;) {
      // The break adds an address once per line even when the name appears twice on it. The same
      // address on two lines is added twice.
      if (Lower(WithoutTrailingDot(alias)) == wanted) {
        addresses.push_back(address);
        break;
      }
    }
  }
  return addresses;
}

}  // namespace ostrane
