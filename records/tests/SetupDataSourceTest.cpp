// scripts/setup-datasource.sh registers the data source and creates a first
// installation, and running it again changes nothing. Checked through isql, an
// ODBC client of its own process, as any program would reach the data source.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/TestEnvironment.h"

namespace ostrane {
namespace {

using testing::ScopedEnv;

// Runs one statement through isql on the data source "Ostrane"; rows come back
// one a line, columns separated by '|'.
std::string Isql(const std::string& statement) {
  std::string command = "echo \"" + statement + "\" | isql -b -d'|' Ostrane 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

TEST(SetupDataSource, CreatesAFirstInstallationOnceAndLeavesItAloneAfterwards) {
  testing::ScopedTempDir root;
  ScopedEnv sysIni("ODBCSYSINI", root.path().string());
  ScopedEnv userIni("ODBCINI", (root.path() / "odbc.ini").string());
  ScopedEnv dbFile("OSTRANE_DB", (root.path() / "lib" / "ostrane.db").string());
  ScopedEnv spool("OSTRANE_SPOOL_DIR", (root.path() / "spool").string());
  ScopedEnv domainName("OSTRANE_DOMAIN", "mail.test");
  std::string script = (testing::SourceDir() / "scripts" / "setup-datasource.sh").string() + " >/dev/null";
  std::string queue = (root.path() / "spool" / "queue").string();
  std::string mail = (root.path() / "spool" / "mail" / "mail.test").string();

  ASSERT_EQ(std::system(script.c_str()), 0);
  EXPECT_EQ(Isql("SELECT Name, IP, Dir, EmailLimit FROM Domain"), "mail.test|127.0.0.1|" + mail + "|0\n");
  EXPECT_EQ(Isql("SELECT CheckQue, QueDir FROM Admin"), "5|" + queue + "\n");
  EXPECT_EQ(Isql("SELECT Name, Num FROM Ports ORDER BY ID"), "SMTP|25\nPOP3|110\nAdmin|998\n");
  EXPECT_EQ(Isql("SELECT UserName, Password, DomainID FROM FastUserLookup ORDER BY ID"),
            "postmaster|lorvex|1\nroot|lorvex|1\n");
  EXPECT_EQ(Isql("SELECT Domain, NameServer, LogErrors, LogSMTP FROM System"), "127.0.0.1|127.0.0.1|1|1\n");
  EXPECT_TRUE(std::filesystem::is_directory(queue));
  EXPECT_TRUE(std::filesystem::is_directory(mail));

  // What changed after the first run survives a second run.
  Isql("UPDATE Domain SET EmailLimit = 9");
  ASSERT_EQ(std::system(script.c_str()), 0);
  EXPECT_EQ(Isql("SELECT Name, EmailLimit FROM Domain"), "mail.test|9\n");
  EXPECT_EQ(Isql("SELECT count(*) FROM QueryUsers"), "2\n");
}

}  // namespace
}  // namespace ostrane
