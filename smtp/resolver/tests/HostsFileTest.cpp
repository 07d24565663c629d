/*
 * Checks HostsFileAddresses against hosts files written into a temporary directory of the test
 * process: which lines give a name's addresses, and which files are read at all.
 */
#include "smtp/resolver/HostsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrane {
namespace {

namespace fs = std::filesystem;

class HostsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time apart; TearDown
    // removes the whole directory.
    dir_ = fs::temp_directory_path() / ("hosts-file-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& text) {
    const fs::path file = dir_ / "hosts";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  fs::path dir_;
};

TEST_F(HostsFileTest, NamesAreFoundAsTheSystemsResolverFindsThem) {
  const fs::path file = Write(
      "127.0.0.1\tlocalhost\n"
      "# 127.0.0.9 commented.test\n"
      "::1 example.org ip6-localhost\n"
      "127.0.0.2 Example.ORG mail.example.org # the domain's own address\n"
      "not-an-address example.org\n"
      "127.0.0.3 other.test example.org\n"
      "127.0.0.4 example.org.other\n");
  // Names match regardless of case or a trailing dot, and only as whole names; IPv6 lines, lines
  // without a valid address and commented text add nothing, and each matching line adds its
  // address in file order.
  struct Case {
    std::string name;
    std::vector<std::string> addresses;
  } cases[] = {
      {"example.org", {"127.0.0.2", "127.0.0.3"}},
      {"EXAMPLE.org.", {"127.0.0.2", "127.0.0.3"}},
      {"mail.example.org", {"127.0.0.2"}},
      {"localhost", {"127.0.0.1"}},
      {"commented.test", {}},
      {"ip6-localhost", {}},
      {"org", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HostsFileAddresses(c.name, file), c.addresses) << c.name;
}

TEST_F(HostsFileTest, OnlyARegularFileIsReadAndOnlyItsBoundedStart) {
  EXPECT_TRUE(HostsFileAddresses("example.org", dir_ / "missing").empty());
  EXPECT_TRUE(HostsFileAddresses("example.org", dir_).empty());
  // A FIFO under the name is neither waited on nor read.
  const fs::path fifo = dir_ / "fifo";
  // Opening a FIFO for reading blocks until a writer appears, so the call has to see that it is
  // not a regular file before opening it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(HostsFileAddresses("example.org", fifo).empty());
  // A line past the bound is not read.
  const fs::path large = Write(std::string(kHostsFileMost, '#') + "\n127.0.0.2 late.test\n");
  EXPECT_TRUE(HostsFileAddresses("late.test", large).empty());
}

}  // namespace
}  // namespace ostrane
