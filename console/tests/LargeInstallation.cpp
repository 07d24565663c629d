/*
 * Builds the large installation by piping one SQL transaction into the sqlite3 command-line
 * program, and reads this process's resident memory and read-byte counters from /proc for the
 * tests that measure start-up. WriteLargeInstallation builds the script from the header's counts
 * and hands it to RunSqlite3. RunSqlite3 fails the calling test through gtest assertions when the
 * program cannot be started or exits non-zero. Both /proc readers share one line scanner that
 * returns -1 when the key is absent.
 */
#include "console/tests/LargeInstallation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

namespace ostrane::console::testsupport {

void RunSqlite3(const testing::TestDatabase& db, const std::string& script) {
  // With -bail, sqlite3 stops at the first failing statement and exits non-zero, so a bad insert
  // fails the test instead of leaving a half-filled database. The path is single-quoted for the
  // shell.
  const std::string command = "sqlite3 -batch -bail '" + db.DatabaseFile().string() + "'";
  FILE* sqlite = ::popen(command.c_str(), "w");
  ASSERT_NE(sqlite, nullptr);
  std::fwrite(script.data(), 1, script.size(), sqlite);
  const int status = ::pclose(sqlite);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sqlite3 failed: " << status;
}

void WriteLargeInstallation(const testing::TestDatabase& db) {
  const std::string domains = std::to_string(kLargeDomains);
  const std::string accounts = std::to_string(kLargeAccounts);
  const std::string events = std::to_string(kLargeEventRows);
  // Row i is dated (N - i) * 2592 / 1000 whole seconds before now. With N = 1,000,000, row N is
  // now and row 1 is 2,591,997 s back, just under 30 days. A user goes to domain 1 + ID % 20, so
  // ID 25 lands in domain6.test.
  RunSqlite3(db,
             "BEGIN;\n"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + domains + ")\n"
             "INSERT INTO [Domain] ([Name], [IP], [Dir]) SELECT 'domain' || i || '.test', '10.0.0.' || i, "
             "'/tmp/domain' || i FROM n;\n"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + accounts + ")\n"
             "INSERT INTO [Users] ([UserName], [Password], [First Name], [Last Name], [City], [Type]) "
             "SELECT 'user' || i, 'pw' || i, 'First' || i, 'Last' || i, 'City', i % 3 FROM n;\n"
             "INSERT INTO [DomainList] ([UserID], [DomainID]) SELECT [Users].[ID], "
             "(SELECT [ID] FROM [Domain] WHERE [Name] = 'domain' || (1 + [Users].[ID] % " + domains + ") || '.test') "
             "FROM [Users] WHERE [UserName] LIKE 'user%';\n"
             "INSERT INTO [Forwards] ([ID], [EmailAddr]) SELECT [ID], [UserName] || '@far.test' FROM [Users] "
             "WHERE [Type] = 1;\n"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + events + ")\n"
             "INSERT INTO [Event Log] ([Domain], [IP], [Action], [Date], [Info]) SELECT "
             "'domain' || (1 + i % " + domains + ") || '.test', '192.168.' || (i % 200) || '.' || (i % 250), "
             "CASE i % 4 WHEN 0 THEN 'CONN' WHEN 1 THEN 'DISC' WHEN 2 THEN 'DATA' ELSE 'ERR' END, "
             "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', '-' || ((" + events + " - i) * 2592 / 1000) || "
             "' seconds'), 'session ' || i || ' of the large installation' FROM n;\n"
             "COMMIT;\n");
}

namespace {

// The number after `key` in a "key: value" file of /proc, or -1.
long long ProcValue(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // std::stoll skips the spaces after the key and stops at the unit, so "VmRSS:   5120 kB" gives
    // 5120.
    if (line.starts_with(key)) return std::stoll(line.substr(key.size()));
  }
  return -1;
}

}  // namespace

long VmRssKiB() { return static_cast<long>(ProcValue("/proc/self/status", "VmRSS:")); }

long long BytesRead() { return ProcValue("/proc/self/io", "rchar:"); }

}  // namespace ostrane::console::testsupport
