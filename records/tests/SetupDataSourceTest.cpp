// scripts/setup-datasource.sh registers the data source and creates a first
// installation, and running it again changes nothing. Checked through isql, an
// ODBC client of its own process, as any program would reach the data source.
// Each case runs in its own network and mount namespace with its own
// /etc/resolv.conf, so the name server the script takes is the case's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/TestEnvironment.h"

namespace ostrane {
namespace {

using testing::ScopedEnv;
using ::testing::HasSubstr;
using ::testing::Not;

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

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SetupDataSource : public ::testing::Test {
 protected:
  // The name servers the machine's resolver configuration names.
  void ResolvConf(const std::string& text) {
    const auto path = root_.path() / "resolv.conf";
    std::ofstream(path) << text;
    ASSERT_EQ(::mount(path.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0)
        << "needs the test's mount namespace";
  }

  // Runs the script; its exit status, and what it printed on each stream.
  int RunScript(std::string* out = nullptr, std::string* err = nullptr) {
    const auto outFile = root_.path() / "out.txt";
    const auto errFile = root_.path() / "err.txt";
    std::string command = (testing::SourceDir() / "scripts" / "setup-datasource.sh").string() + " >" +
                          outFile.string() + " 2>" + errFile.string();
    int status = std::system(command.c_str());
    if (out) *out = ReadText(outFile);
    if (err) *err = ReadText(errFile);
    return status;
  }

  std::filesystem::path PasswordFile() const { return root_.path() / "etc" / "admin-password"; }

  testing::ScopedTempDir root_;
  ScopedEnv sysIni_{"ODBCSYSINI", root_.path().string()};
  ScopedEnv userIni_{"ODBCINI", (root_.path() / "odbc.ini").string()};
  ScopedEnv dbFile_{"OSTRANE_DB", (root_.path() / "lib" / "ostrane.db").string()};
  ScopedEnv spool_{"OSTRANE_SPOOL_DIR", (root_.path() / "spool").string()};
  ScopedEnv domainName_{"OSTRANE_DOMAIN", "mail.test"};
  ScopedEnv configDir_{"OSTRANE_CONFIG_DIR", (root_.path() / "etc").string()};
};

TEST_F(SetupDataSource, CreatesAFirstInstallationOnceAndLeavesItAloneAfterwards) {
  ResolvConf("# nothing answers here\nnameserver 127.0.0.1\n");
  std::string queue = (root_.path() / "spool" / "queue").string();
  std::string mail = (root_.path() / "spool" / "mail" / "mail.test").string();

  std::string out, err;
  ASSERT_EQ(RunScript(&out, &err), 0) << err;
  EXPECT_EQ(Isql("SELECT Name, IP, Dir, EmailLimit FROM Domain"), "mail.test|127.0.0.1|" + mail + "|0\n");
  EXPECT_EQ(Isql("SELECT CheckQue, QueDir FROM Admin"), "5|" + queue + "\n");
  EXPECT_EQ(Isql("SELECT Name, Num FROM Ports ORDER BY ID"), "SMTP|25\nPOP3|110\nAdmin|998\n");
  EXPECT_EQ(Isql("SELECT Domain, NameServer, LogErrors, LogSMTP FROM System"), "127.0.0.1|127.0.0.1|1|1\n");
  EXPECT_THAT(err, HasSubstr("warning: name server 127.0.0.1 does not answer over TCP"));
  EXPECT_TRUE(std::filesystem::is_directory(queue));
  EXPECT_TRUE(std::filesystem::is_directory(mail));

  // One password made at random for the administrator and both accounts,
  // printed once and kept in a file only root may read.
  std::string password = ReadText(PasswordFile());
  ASSERT_FALSE(password.empty());
  password.pop_back();  // the line end
  EXPECT_GE(password.size(), 12u);
  EXPECT_NE(password, "lorvex");
  EXPECT_EQ(Isql("SELECT Name, Password FROM Admin"), "postmaster|" + password + "\n");
  EXPECT_EQ(Isql("SELECT UserName, Password, DomainID FROM FastUserLookup ORDER BY ID"),
            "postmaster|" + password + "|1\nroot|" + password + "|1\n");
  EXPECT_THAT(out, HasSubstr(password));
  struct stat info {};
  ASSERT_EQ(::stat(PasswordFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // What changed after the first run survives a second run, which tells no password.
  Isql("UPDATE Domain SET EmailLimit = 9");
  ASSERT_EQ(RunScript(&out), 0);
  EXPECT_EQ(Isql("SELECT Name, EmailLimit FROM Domain"), "mail.test|9\n");
  EXPECT_EQ(Isql("SELECT count(*) FROM QueryUsers"), "2\n");
  EXPECT_THAT(out, Not(HasSubstr(password)));
  EXPECT_EQ(ReadText(PasswordFile()), password + "\n");
}

// A database made before the Event Log had its date index gets it from the
// next run, once; its rows stay.
TEST_F(SetupDataSource, AnExistingDatabaseGetsWhatLaterSchemasAddOnce) {
  ResolvConf("nameserver 127.0.0.1\n");
  ASSERT_EQ(RunScript(), 0);
  const std::string index = "SELECT count(*) FROM sqlite_master WHERE name = 'Event Log by date'";
  EXPECT_EQ(Isql(index), "1\n");
  Isql("DROP INDEX [Event Log by date]");
  Isql("INSERT INTO [Event Log] ([Action], [Date]) VALUES ('CONN', '2026-01-02 03:04:05')");
  ASSERT_EQ(Isql(index), "0\n");

  std::string out;
  ASSERT_EQ(RunScript(&out), 0);
  EXPECT_EQ(Isql(index), "1\n");
  EXPECT_THAT(out, HasSubstr("brought up to date"));
  EXPECT_EQ(Isql("SELECT [Action], [Date] FROM [Event Log]"), "CONN|2026-01-02 03:04:05\n");
  ASSERT_EQ(RunScript(&out), 0);
  EXPECT_THAT(out, Not(HasSubstr("brought up to date")));
}

// The first IPv4 name server is taken when it answers over TCP; the
// administrator may choose the password.
TEST_F(SetupDataSource, TakesTheFirstNameServerAndTheGivenPassword) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  ASSERT_EQ(::inet_pton(AF_INET, "127.0.0.53", &address.sin_addr), 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 5), 0);
  ResolvConf("search example.org\nnameserver ::1\nnameserver 127.0.0.53\nnameserver 127.0.0.9\n");
  ScopedEnv chosen("OSTRANE_ADMIN_PASSWORD", "Chosen-By-Admin");

  std::string err;
  ASSERT_EQ(RunScript(nullptr, &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(Isql("SELECT NameServer FROM System"), "127.0.0.53\n");
  EXPECT_EQ(Isql("SELECT Password FROM Admin"), "Chosen-By-Admin\n");
  EXPECT_EQ(Isql("SELECT DISTINCT Password FROM Users"), "Chosen-By-Admin\n");
  ::close(listener);
}

TEST_F(SetupDataSource, WithoutANameServerItUsesTheLoopbackAndSaysSo) {
  ResolvConf("search example.org\n");
  std::string err;
  ASSERT_EQ(RunScript(nullptr, &err), 0) << err;
  EXPECT_EQ(Isql("SELECT NameServer FROM System"), "127.0.0.1\n");
  EXPECT_THAT(err, HasSubstr("warning: no IPv4 name server in /etc/resolv.conf; using 127.0.0.1"));
}

// The installation's documentation shows no password an intruder could try.
TEST(SetupDocumentation, ReadmeShowsNoFixedPassword) {
  for (const char* file : {"README.md", "records/seed.sql", "scripts/setup-datasource.sh"}) {
    EXPECT_EQ(ReadText(testing::SourceDir() / file).find("lorvex"), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace ostrane
