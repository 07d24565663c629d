// A first installation made by scripts/setup-datasource.sh relays mail: the
// name server it takes from /etc/resolv.conf (here a scripted one on
// 127.0.0.3) finds the remote domain's mail host, and the message submitted
// with Python's smtplib reaches it. Runs in its own network and mount
// namespace (see CorvaneRelayFixture.h).

#include "smtp/tests/relay_support/CorvaneRelayFixture.h"
#include "smtp/tests/relay_support/SmtpSinkProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/mount.h>

namespace ostrane::testing {
namespace {

using ::testing::HasSubstr;

class FirstInstallationRelayTest : public CorvaneRelayFixture {};

TEST_F(FirstInstallationRelayTest, RelaysThroughTheNameServerOfResolvConf) {
  SmtpSinkProcess remote(kRemoteHost);
  ASSERT_TRUE(remote.Ready()) << "aiosmtpd did not start";
  const auto resolvConf = env_.root() / "resolv.conf";
  std::ofstream(resolvConf) << "nameserver " << kNameServer << "\n";
  ASSERT_EQ(::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0)
      << "needs the test's mount namespace";

  // The installation's own data source, not the fixture's.
  ScopedTempDir install;
  ScopedEnv sysIni("ODBCSYSINI", install.path().string());
  ScopedEnv userIni("ODBCINI", (install.path() / "odbc.ini").string());
  const auto database = install.path() / "ostrane.db";
  ScopedEnv dbFile("OSTRANE_DB", database.string());
  ScopedEnv spool("OSTRANE_SPOOL_DIR", (install.path() / "spool").string());
  ScopedEnv domain("OSTRANE_DOMAIN", "example.test");
  ScopedEnv config("OSTRANE_CONFIG_DIR", (install.path() / "etc").string());
  const std::string setup = (SourceDir() / "scripts" / "setup-datasource.sh").string() + " >/dev/null";
  ASSERT_EQ(std::system(setup.c_str()), 0);
  // The remote mail host takes port 25 of its own address; corvane listens on any address.
  const std::string port = "sqlite3 " + database.string() + " \"UPDATE Ports SET Num = " + std::to_string(kPort) +
                           " WHERE Name = 'SMTP'\"";
  ASSERT_EQ(std::system(port.c_str()), 0);
  StartServer();

  const auto body = env_.root() / "body.txt";
  std::ofstream(body) << "Hello Bob.\nBye.\n";
  const std::string submit = "/usr/bin/python3 " + (SourceDir() / "smtp/tests/peers/submit_mail.py").string() +
                             " 127.0.0.1 " + std::to_string(kPort) + " '" + kSender +
                             "' bob@remote.test 'first installation' < " + body.string();
  ASSERT_EQ(std::system(submit.c_str()), 0) << server_->Stderr();
  Sweep();

  ASSERT_TRUE(WaitUntil([&] { return remote.Messages().size() == 1; })) << server_->Stderr();
  EXPECT_THAT(remote.Messages()[0], HasSubstr("\nRCPT bob@remote.test\n"));
  EXPECT_THAT(remote.Messages()[0], HasSubstr("\r\nSubject: first installation\r\n"));
}

}  // namespace
}  // namespace ostrane::testing
