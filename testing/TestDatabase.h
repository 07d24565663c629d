#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/TestEnvironment.h"

namespace ostrane::testing {

// Values of a first installation's rows (see SeedFirstInstallation).
struct FirstInstallation {
  std::string host = "mail.example.test";
  std::string hostIp = "127.0.0.1";
  std::string nameServer = "127.0.0.1";
  std::string domainName = "example.test";
  std::string domainIp = "127.0.0.1";
  long smtpPort = 25;
  long checkQueMinutes = 1;
  std::string password = "lorvex";  // of the administrator and both accounts
};

// A private mail database for one test: a fresh SQLite file with the schema in a
// temporary directory that also holds, once seeded, the mailbox and queue
// directories; and the ini files odbcinst.ini (the SQLite3 driver by library path)
// and odbc.ini (the data source "Ostrane" pointing at that file). ODBCSYSINI and
// ODBCINI point at the ini files for the fixture's lifetime, so "DSN=Ostrane"
// reaches this database only; child processes inherit them (see Environment()).
//
// The ini files live in one directory per process (the driver manager keeps the
// first ODBCSYSINI it sees), so a process has at most one TestDatabase at a time;
// fixtures one after the other are fine.
class TestDatabase {
 public:
  // unixODBC's Threading level for the driver, as scripts/setup-datasource.sh
  // registers it.
  static constexpr int kDriverThreading = 2;

  enum class Schema {
    Current,  // every table, column and view
    Older,    // without System.DisableReverseLookup and Users.StoreToDisk
  };

  // driverThreading: unixODBC's Threading level for the driver; negative leaves
  // unixODBC's default (only the benchmark that measures the levels passes it).
  explicit TestDatabase(Schema schema = Schema::Current, int driverThreading = kDriverThreading);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // Writes a first installation's rows: [System] (log switches on), [Admin]
  // (CheckQue, QueDir), [Ports] "SMTP"/"POP3"/"Admin", one [Domain] with its mailbox
  // directory and the accounts "postmaster" and "root" (password "lorvex") with
  // their [DomainList] links. Creates the queue and mailbox directories.
  void SeedFirstInstallation(const FirstInstallation& values = {});

  const std::filesystem::path& Root() const { return temp_.path(); }
  std::filesystem::path DatabaseFile() const { return Root() / "ostrane.db"; }
  const std::filesystem::path& IniDir() const;  // ODBCSYSINI
  std::filesystem::path OdbcIni() const { return IniDir() / "odbc.ini"; }  // ODBCINI
  std::filesystem::path QueueDir() const { return Root() / "queue"; }
  // Mailbox directory of a domain the fixture seeds: <root>/mail/<domain>.
  std::filesystem::path MailDir(const std::string& domain) const { return Root() / "mail" / domain; }

  // The variables a child process needs to reach this database.
  std::vector<std::pair<std::string, std::string>> Environment() const;

  // Runs SQL statements (each ending with ';' at the end of a line) on the database.
  void RunScript(const std::string& script) const;


 private:
  ScopedTempDir temp_;
  ScopedEnv sysIni_;
  ScopedEnv userIni_;
};

}  // namespace ostrane::testing
