/*
 * Sets up and drives a real corvane process for SMTP tests. SetUp seeds the test database with the
 * port and domain, bind-mounts a private hosts file over /etc/hosts, and starts a scripted name
 * server that answers from that file. A test then adds rows (accounts, domains, forwards) before
 * calling StartServer. After that it talks to the server through Connect and Ask, reads back event
 * rows or fires timers of its window. The database helpers write through the test database's
 * scripts and read through their own ODBC connection to the Ostrane DSN, while TearDown checks the
 * server's stderr only when StartServer ran.
 */
#include "smtp/tests/SmtpServerFixture.h"

#include "platform/ipc/WindowEndpoint.h"
#include "records/Database.h"
#include "serverhost/ServerFrame.h"
#include "records/Domains.h"
#include "records/LogProps.h"
#include "records/OsUserProps.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"

#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <stdexcept>
#include <sys/mount.h>

namespace ostrane::testing {

void SmtpServerFixture::SetUp() {
  FirstInstallation values;
  values.smtpPort = port_;
  values.domainName = kDomain;
  db_.SeedFirstInstallation(values);

  // The domain's name resolves to the address it is served at.
  auto hosts = env_.root() / "hosts";
  // The temporary stream is closed, and the file flushed, at the end of this statement, before the
  // mount below binds it.
  std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.1 " << kDomain << "\n127.0.0.1 " << kSecondDomain << "\n";
  // A failed mount returns from SetUp at once, so the name server below is never started.
  ASSERT_EQ(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << "needs the test's mount namespace";
  // RCPT asks the configured name server, never the system's resolver, for
  // the addresses the hosts file gives.
  hostsNameServer_ = std::make_unique<ScriptedDnsServer>(values.nameServer, 53, [](const Bytes& query) {
    DnsReplyBuilder reply = DnsReplyBuilder::For(query);
    AnswerFromHostsFile(query, reply);
    return Reply(reply);
  });
}

void SmtpServerFixture::TearDown() {
  // Nothing to check when the case never started the server.
  if (!server_) return;
  std::string errors = server_->Stderr();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

void SmtpServerFixture::StartServer() {
  server_ = std::make_unique<ServerProcess>(BinDir() / "corvane", std::vector<std::string>{}, env_.root() / "stderr.txt");
  // WaitUntil also stops when the process has exited, so a server that dies at start fails fast;
  // the next assertion tells the two outcomes apart.
  ASSERT_TRUE(WaitUntil([&] { return IsListening(port_) || !server_->Running(); })) << server_->Stderr();
  ASSERT_TRUE(server_->Running()) << server_->Stderr();
}

std::unique_ptr<LineClient> SmtpServerFixture::Connect(const std::string& localAddress, std::string* greeting) {
  auto client = std::make_unique<LineClient>("127.0.0.1", port_, localAddress);
  EXPECT_TRUE(client->Connected());
  std::string banner = client->ReadLine().value_or("<none>");
  // A caller that asks for the banner checks it itself, for example against a ban refusal instead
  // of a 220.
  if (greeting) {
    *greeting = banner;
  } else {
    EXPECT_EQ(banner.rfind("220 ", 0), 0u) << banner;
  }
  return client;
}

std::string SmtpServerFixture::Ask(LineClient& client, const std::string& command) {
  // The sentinel strings make a failing comparison show what went wrong instead of an empty reply.
  if (!client.Send(command)) return "<send failed>";
  return client.ReadLine().value_or("<none>");
}

void SmtpServerFixture::FireTimer(unsigned timerId) const {
  const auto window = FindWindow("Corvane Server");
  // ASSERT returns from this method, so nothing is posted when the window is not found.
  ASSERT_TRUE(window) << "corvane's main window is not there";
  ASSERT_TRUE(PostMessage(*window, WM_TIMER, timerId, 0));
}

void SmtpServerFixture::Sweep() const { FireTimer(CServerFrame::TIMER_SWEEP); }

long SmtpServerFixture::DomainId() const {
  CDatabase database;
  database.OpenEx("DSN=Ostrane", CDatabase::noOdbcDialog);
  CDomains domains(&database, {"ID"});
  domains.Open();
  // There is no filter, so this is the ID of the first row the query returns.
  return domains.m_ID;
}

long SmtpServerFixture::AddAccount(const std::string& name, const AccountSettings& account) {
  db_.RunScript(FormatFilter("INSERT INTO [Users] ([UserName], [Password], [Type], [DiskLimit], [StoreToDisk], "
                             "[Address 1], [Address 2], [City]) VALUES ('%s', 'pw', %d, %ld, %d, '%s', '%s', '%s');",
                             name, account.type, account.diskLimit, account.storeToDisk ? 1 : 0, account.address1, account.address2,
                             account.city));
  CDatabase database;
  database.OpenEx("DSN=Ostrane", CDatabase::noOdbcDialog);
  OsUserProps users(&database, {"ID", "UserName"});
  users.m_strFilter = FormatFilter("UserName = '%s'", name);
  users.Open();
  // If several accounts share the name, the last row of the result is taken.
  users.MoveLast();
  long id = users.m_ID;
  db_.RunScript(FormatFilter("INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (%ld, %ld);", id,
                             account.domainId != 0 ? account.domainId : DomainId()));
  return id;
}

long SmtpServerFixture::AddSecondDomain(const std::string& address) {
  // The directory is created before the row that names it.
  std::filesystem::create_directories(db_.MailDir(kSecondDomain));
  db_.RunScript(FormatFilter("INSERT INTO [Domain] ([Name], [IP], [Dir], [EmailLimit]) VALUES ('%s', '%s', '%s', 0);",
                             kSecondDomain, address, db_.MailDir(kSecondDomain).string()));
  CDatabase database;
  database.OpenEx("DSN=Ostrane", CDatabase::noOdbcDialog);
  CDomains domains(&database, {"ID", "Name"});
  domains.m_strFilter = FormatFilter("Name = '%s'", kSecondDomain);
  domains.Open();
  return domains.m_ID;
}

void SmtpServerFixture::AddForward(long accountId, const std::string& address) {
  db_.RunScript(FormatFilter("INSERT INTO [Forwards] ([ID], [EmailAddr]) VALUES (%ld, '%s');", accountId, address));
}

int SmtpServerFixture::EventRows(const std::string& action) const {
  CDatabase database;
  database.OpenEx("DSN=Ostrane", CDatabase::noOdbcDialog);
  CLogProps log(&database, {"ID", "Action"});
  log.m_strFilter = FormatFilter("Action = '%s'", action);
  log.Open();
  int count = 0;
  // Counts by stepping through the recordset; the result is 0 when no row matches.
  for (; !log.IsEOF(); log.MoveNext()) ++count;
  return count;
}

bool SmtpServerFixture::WaitForEventRows(const std::string& action, int count) const {
  // The test is at least, not exactly, so rows written after the count is reached still pass.
  return WaitUntil([&] { return EventRows(action) >= count; });
}

void SmtpServerFixture::AddLoopbackAddress(const std::string& address) {
  std::string command = "ip addr add " + address + "/32 dev lo";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string SmtpServerFixture::ReadFile(const std::filesystem::path& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[65536];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) text.append(chunk, got);
    std::fclose(file);
  }
  return text;
}

}  // namespace ostrane::testing
