// The file where corvane remembers whom its auto-responders answered, when
// something else was put under its name or its aside name by someone who can
// write the queue directory: a FIFO, links to a file elsewhere, a file of a
// gigabyte. The message is still taken and answered at once, the reply still
// sent, and no file elsewhere is written. Each case runs in its own network
// namespace (see CorvaneRelayFixture.h).

#include "smtp/tests/relay_support/CorvaneRelayFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;

constexpr char kOutsideText[] = "a file of someone else's\n";

struct PlantedFile {
  const char* name;
  // Plants in the queue directory; `outside` is a file beyond it.
  std::function<void(const std::filesystem::path& queueDir, const std::filesystem::path& outside)> plant;
};

// The peak memory of process `pid` in KiB.
long PeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class AutoReplyFileTest : public CorvaneRelayFixture, public ::testing::WithParamInterface<PlantedFile> {};

TEST_P(AutoReplyFileTest, MessageIsTakenAndAnsweredAndNothingElsewhereIsWritten) {
  AccountSettings responder;
  responder.type = 2;
  responder.address1 = "I am away.";
  AddAccount("auto", responder);
  const auto outside = env_.root() / "outside.txt";
  std::ofstream(outside) << kOutsideText;
  GetParam().plant(QueueDir(), outside);
  StartServer();

  auto client = Connect();
  EXPECT_THAT(Ask(*client, "HELO client.test\r\n"), StartsWith("250 "));
  EXPECT_EQ(Ask(*client, std::string("MAIL FROM:<") + kSender + ">\r\n"), "250 OK\r\n");
  EXPECT_EQ(Ask(*client, "RCPT TO:<auto@example.test>\r\n"), "250 OK\r\n");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_TRUE(client->Send("Subject: are you there\r\n\r\nhello\r\n.\r\n"));
  EXPECT_EQ(client->ReadLine(30s).value_or("<none>"), "250 Message Accepted for Delivery.\r\n");
  Sweep();
  EXPECT_TRUE(WaitUntil([&] { return sendersHost_->Messages() == 1; }, 30s)) << server_->Stderr();

  EXPECT_EQ(ReadFile(outside), kOutsideText);
  const long peak = PeakKib(server_->Pid());
  EXPECT_LT(peak, 256 * 1024) << "KiB";
  std::cout << GetParam().name << ": peak memory " << peak << " KiB\n";
}

INSTANTIATE_TEST_SUITE_P(
    Planted, AutoReplyFileTest,
    ::testing::Values(
        PlantedFile{"Fifo", [](const auto& dir, const auto&) { ASSERT_EQ(::mkfifo((dir / "AUTOREPL.DAT").c_str(), 0600), 0); }},
        PlantedFile{"LinkAsTheAsideFile",
                    [](const auto& dir, const auto& outside) {
                      ASSERT_EQ(::symlink(outside.c_str(), (dir / "AUTOREPL.DAT.new").c_str()), 0);
                    }},
        PlantedFile{"LinkAsTheFile",
                    [](const auto& dir, const auto& outside) {
                      ASSERT_EQ(::symlink(outside.c_str(), (dir / "AUTOREPL.DAT").c_str()), 0);
                    }},
        PlantedFile{"GigabyteFile",
                    [](const auto& dir, const auto&) {
                      std::ofstream(dir / "AUTOREPL.DAT") << "7 1800000000 someone@far.test\n";
                      std::filesystem::resize_file(dir / "AUTOREPL.DAT", 1ull << 30);  // sparse
                    }}),
    [](const ::testing::TestParamInfo<PlantedFile>& planted) { return std::string(planted.param.name); });

}  // namespace
}  // namespace ostrane::testing
