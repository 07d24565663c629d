/*
 * Shared POP3 test helpers. PopClient sends each command and returns its first reply line, reads
 * multi-line replies up to the lone dot, and retries PASS while a maildrop is locked. SellivoTest
 * seeds the database when constructed and starts sellivo as a child process with its own stderr
 * file. It reaches mailboxes only through the mail store, with a ten-second lock wait, so its
 * reads and appends wait their turn against a running server.
 */
#include "pop3/tests/support/SellivoFixture.h"

#include "records/QueryUsers.h"
#include "records/SqlText.h"
#include "mailstore/MailboxAppend.h"
#include "mailstore/MailboxSnapshot.h"

#include <fstream>
#include <thread>
#include <sstream>

namespace ostrane::testing {

PopClient::PopClient(const std::string& localAddress, const std::string& address)
    : line_(address, kPopPort, localAddress) {}

std::string PopClient::Line(std::chrono::milliseconds timeout) { return line_.ReadLine(timeout).value_or("<none>"); }

std::string PopClient::Command(const std::string& command) {
  // Nothing is read when sending fails, so an earlier unread line is not taken as this command's
  // answer.
  if (!line_.Send(command + "\r\n")) return "<not sent>";
  return Line();
}

std::string PopClient::Rest() {
  std::string text;
  for (;;) {
    std::string line = Line();
    if (line == "<none>") return text + line;
    text += line;
    // The terminating ".\r\n" stays in the result; the concurrency test cuts those last three
    // bytes before checking the message.
    if (line == ".\r\n") return text;
  }
}

bool PopClient::Login(const std::string& user, const std::string& password) {
  // USER must answer exactly "+OK\r\n"; any other answer fails the login without sending PASS.
  if (Command("USER " + user) != "+OK\r\n") return false;
  // A session that has just ended may not have let go of the maildrop yet.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::string reply = Command("PASS " + password);
    // Only the locked reply is retried; any other reply ends the login, and only the exact ready
    // line counts as success.
    if (reply != "-ERR Maildrop already locked.\r\n") return reply == "+OK Maildrop locked and ready\r\n";
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // With 20 ms pauses and a 20 s deadline, that is roughly a thousand attempts at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string StoredMessage(const std::string& headerAndBody) {
  return "From ???@??? Sat Dec 12 10:00:00 2026\r\n" + headerAndBody;
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

SellivoTest::SellivoTest() { db_.SeedFirstInstallation(); }

std::unique_ptr<ServerProcess> SellivoTest::StartProcess(const std::vector<std::string>& args) {
  // Each start gets the next number, so a test that starts sellivo twice writes
  // sellivo-stderr-1.txt and then sellivo-stderr-2.txt.
  auto stderrFile = env_.root() / ("sellivo-stderr-" + std::to_string(++started_) + ".txt");
  return std::make_unique<ServerProcess>(Sellivo(), args, stderrFile);
}

std::unique_ptr<ServerProcess> SellivoTest::Start(const std::vector<std::string>& args) {
  auto server = StartProcess(args);
  // A server that ended is still returned, so the caller can inspect Running() and its stderr.
  EXPECT_TRUE(WaitUntil([&] { return IsListening(kPopPort) || !server->Running(); })) << server->Stderr();
  return server;
}

MailboxFile SellivoTest::Mailbox(const std::string& user) const {
  auto mailbox = MailboxFile::For(MailDir().string(), user);
  // Throws because the mailbox lookup gives no value for a name that cannot be a mailbox, and this
  // method returns a plain value.
  if (!mailbox) throw std::runtime_error("bad mailbox name " + user);
  return *mailbox;
}

MailIndexRecord SellivoTest::Append(const std::string& user, const std::string& text) const {
  AppendResult result =
      AppendMessage(Mailbox(user), MessageSource::Bytes(text), LockWait::UpTo(std::chrono::seconds(10)));
  EXPECT_TRUE(result.status.ok()) << StoreErrorName(result.status.error);
  return result.record;
}

std::vector<MailIndexRecord> SellivoTest::Records(const std::string& user, std::int32_t* lastId) const {
  MailboxSnapshot snapshot;
  StoreStatus status = snapshot.Take(Mailbox(user), LockWait::UpTo(std::chrono::seconds(10)));
  EXPECT_TRUE(status.ok()) << StoreErrorName(status.error);
  // lastId is optional; pass nullptr when only the records are wanted.
  if (lastId != nullptr) *lastId = snapshot.LastId();
  return snapshot.Records();
}

long SellivoTest::AddAccount(const std::string& name, const std::string& password, int type, bool disabled) {
  // The account is linked to the domain with the highest ID. Name and password go through
  // SqlEscape, while type and disabled are written as numbers.
  db_.RunScript("INSERT INTO [Users] ([UserName], [Password], [Type], [Disable]) VALUES ('" + SqlEscape(name) +
                "', '" + SqlEscape(password) + "', " + std::to_string(type) + ", " + (disabled ? "1" : "0") +
                ");\n"
                "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), "
                "(SELECT max([ID]) FROM [Domain]));\n");
  return AccountId(name);
}

long SellivoTest::AccountId(const std::string& name) {
  CQueryUsers users(nullptr, {"UserID", "UserName"});
  users.m_strFilter = FormatFilter("UserName = '%s'", name);
  users.Open();
  // Gives 0 when no account has that name.
  return users.IsEOF() ? 0 : users.m_UserID;
}

}  // namespace ostrane::testing
