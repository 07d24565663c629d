// A database that kestrin configured from nothing is enough for the real SMTP
// server: corvane starts on it and stores a message for the first domain's
// postmaster. Runs in a network namespace of its own.

#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "tools/installer/tests/KestrinFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ostrane::tools::testsupport {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ostrane::testing::IsListening;
using ostrane::testing::LineClient;
using ostrane::testing::ServerProcess;
using ostrane::testing::WaitUntil;

// Reads a whole file as bytes. A file that cannot be opened reads as empty, so the poll below
// keeps waiting.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class KestrinCorvaneTest : public KestrinTest {
 protected:
  // Its root holds the file that collects corvane's stderr.
  testing::IsolatedRunEnvironment run;
};

TEST_F(KestrinCorvaneTest, CorvaneStoresMailForTheInstalledDomain) {
  InstallValues v = Typed();
  v.domainName = "localhost";
  v.domainIp = "127.0.0.1";
  v.hostName = "localhost";
  v.nameServer = "127.0.0.1";
  // The mailbox directory lies under the fixture's temporary directory, where the message file is
  // looked for.
  v.domainDir = (dirs.path() / "mail" / "localhost").string();
  ASSERT_TRUE(Install(v).wizardClosed);
  ASSERT_TRUE(ui.MessageTexts().isEmpty()) << ui.MessageTexts().join("\n").toStdString();

  ServerProcess corvane(testing::BinDir() / "corvane", {}, run.root() / "corvane.stderr");
  // Stops waiting as soon as corvane listens or exits; the next assertion tells the two cases
  // apart.
  ASSERT_TRUE(WaitUntil([&] { return IsListening(25) || !corvane.Running(); }, std::chrono::seconds(10)))
      << corvane.Stderr();
  ASSERT_TRUE(IsListening(25)) << corvane.Stderr();

  LineClient client("127.0.0.1", 25);
  ASSERT_TRUE(client.Connected());
  // Sends one line and returns the reply, or "" when none comes within ten seconds.
  auto ask = [&](const std::string& line) {
    EXPECT_TRUE(client.Send(line));
    return client.ReadLine(std::chrono::seconds(10)).value_or("");
  };
  ASSERT_THAT(client.ReadLine().value_or(""), StartsWith("220 "));
  EXPECT_THAT(ask("HELO tester\r\n"), StartsWith("250 "));
  EXPECT_THAT(ask("MAIL FROM:<someone@example.org>\r\n"), StartsWith("250 "));
  EXPECT_THAT(ask("RCPT TO:<postmaster@localhost>\r\n"), StartsWith("250 "));
  EXPECT_THAT(ask("DATA\r\n"), StartsWith("354 "));
  // Headers, the blank line, the body and the lone "." that ends DATA all go in one send.
  EXPECT_THAT(ask("Subject: installed\r\n\r\nThe first message.\r\n.\r\n"), StartsWith("250 "));
  ask("QUIT\r\n");

  // corvane stores the postmaster's mail as postmaster.box in the domain directory that kestrin
  // made.
  const auto mailbox = std::filesystem::path(v.domainDir) / "postmaster.box";
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(mailbox).find("The first message.") != std::string::npos; }))
      << corvane.Stderr();
  EXPECT_THAT(ReadFile(mailbox), HasSubstr("Subject: installed"));
}

}  // namespace
}  // namespace ostrane::tools::testsupport
