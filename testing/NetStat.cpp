/*
 * Scans /proc/net/netstat for the TcpExt header line and reads ListenDrops from the same column of
 * the value line that follows it.
 */
#include "testing/NetStat.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ostrane::testing {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

// The file holds pairs of lines: "TcpExt: name name ..." then "TcpExt: value value ...".
long long ListenDrops() {
  std::ifstream netstat("/proc/net/netstat");
  std::string names;
  std::string values;
  while (std::getline(netstat, names) && std::getline(netstat, values)) {
    if (!names.starts_with("TcpExt:")) continue;
    const auto keys = Words(names);
    const auto counts = Words(values);
    // Index 0 is the "TcpExt:" label; keys "TcpExt: SyncookiesSent ListenDrops" with counts
    // "TcpExt: 0 7" give 7.
    for (std::size_t i = 1; i < keys.size() && i < counts.size(); ++i) {
      if (keys[i] == "ListenDrops") return std::stoll(counts[i]);
    }
  }
  // Also reached when the file cannot be opened.
  return -1;
}

}  // namespace ostrane::testing
