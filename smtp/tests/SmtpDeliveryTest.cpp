// Messages through a real corvane into local mailboxes and the queue, sent by
// real clients (Python's smtplib, swaks) and by hand: the stored form, the
// index, refusals at the end of a message, and lines that try to end a
// message early.

#include "serverhost/tests/support/HostileClients.h"
#include "smtp/tests/MailboxAudit.h"
#include "smtp/tests/SmtpServerFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace ostrane {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::IndexEntry;
using testing::IndexProblems;
using testing::ReadIndex;

constexpr char kLocalError[] = "451 Requested action aborted: local error in processing.\r\n";

class SmtpDeliveryTest : public testing::SmtpServerFixture {
 protected:
  int Run(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // HELO, MAIL and one RCPT on `client`.
  void Envelope(testing::LineClient& client, const std::string& recipient, const std::string& rcptReply = "250 OK\r\n") {
    EXPECT_THAT(Ask(client, "HELO client.test\r\n"), StartsWith("250 Hello "));
    EXPECT_EQ(Ask(client, "MAIL FROM:<alice@sender.test>\r\n"), "250 OK\r\n");
    EXPECT_EQ(Ask(client, "RCPT TO:<" + recipient + ">\r\n"), rcptReply);
  }

  std::string Box(const std::string& user) { return ReadFile(MailDir() / (user + ".box")); }

  // The spool files of the domain's directory.
  std::vector<std::filesystem::path> Spools() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(MailDir()))
      if (entry.path().extension() == ".xob") found.push_back(entry.path());
    return found;
  }
  // Every one of them holds nothing.
  bool SpoolsEmpty() {
    for (const auto& spool : Spools())
      if (std::filesystem::file_size(spool) != 0) return false;
    return true;
  }

  std::vector<std::filesystem::path> QueueFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(QueueDir())) {
      if (entry.path().extension() == ".QUE") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(SmtpDeliveryTest, RealClientsDeliverIntoTheMailbox) {
  StartServer();
  ASSERT_EQ(Run("/usr/bin/python3 -c \"import smtplib; s = smtplib.SMTP('127.0.0.1', 2525); "
                "s.sendmail('alice@sender.test', ['root@example.test'], "
                "'Subject: one\\r\\n\\r\\nhello\\r\\n.x\\r\\n'); s.quit()\""),
            0);
  auto first = ReadIndex(MailDir() / "root.vyn");
  ASSERT_EQ(first.records.size(), 1u);
  std::int32_t size1 = first.records[0].size;
  EXPECT_EQ(first.records[0], (IndexEntry{1, size1, size1, 1}));
  EXPECT_EQ(first.lastId, 1);

  ASSERT_EQ(Run("swaks --silent 2 --server 127.0.0.1 --port 2525 --from bob@sender.test --to root@example.test "
                "--header 'Subject: two' --body 'second message'"),
            0);
  auto second = ReadIndex(MailDir() / "root.vyn");
  ASSERT_EQ(second.records.size(), 2u);
  std::int32_t size2 = second.records[1].size;
  EXPECT_EQ(second.records[1], (IndexEntry{2, size2, size1 + size2, 2}));
  EXPECT_EQ(second.lastId, 2);
  EXPECT_EQ(IndexProblems(MailDir(), "root"), "");

  std::string box = Box("root");
  EXPECT_THAT(box, StartsWith("From ???@??? "));
  std::string secondLine = box.substr(box.find("\r\n") + 2);
  EXPECT_THAT(secondLine, StartsWith("Received: from "));
  EXPECT_THAT(secondLine, HasSubstr(") with ESMTP id 0 for alice@sender.test; "));
  // The dot the client doubled stays doubled: the stored form is the wire form.
  EXPECT_THAT(box.substr(0, size1), HasSubstr("\r\nhello\r\n..x\r\n"));
  EXPECT_THAT(box.substr(size1), StartsWith("From ???@??? "));
  EXPECT_THAT(box.substr(size1), HasSubstr("second message"));
  EXPECT_TRUE(WaitForEventRows("DATA", 2));
  EXPECT_TRUE(WaitForEventRows("SMTP", 2));
}

TEST_F(SmtpDeliveryTest, LinesThatTryToEndTheMessageEarlyAreStoredAsText) {
  StartServer();
  const std::string variants[] = {"\n.\n",   "\r.\r",   "\r.\n",   "\n.\r",          "\n.\r\n",
                                  "\r\n.\n", "\r.\r\n", "\r\n.\r", "\r\n.\0\r\n"s, "\r\n\0.\r\n"s};
  auto client = Connect();
  for (const std::string& variant : variants) {
    Envelope(*client, "root@example.test");
    EXPECT_EQ(Ask(*client, "DATA\r\n"), "354 Enter mail, end with \".\" on a line by itself.\r\n");
    ASSERT_TRUE(client->Send("Subject: smuggle\r\n\r\nbody" + variant +
                             "MAIL FROM:<evil@x.test>\r\nRCPT TO:<postmaster@example.test>\r\nDATA\r\nevil\r\n"));
    // Nothing ended the message: the next reply is the one to the real end.
    EXPECT_EQ(Ask(*client, ".\r\n"), "250 Message Accepted for Delivery.\r\n");
  }
  EXPECT_EQ(ReadIndex(MailDir() / "root.vyn").records.size(), std::size(variants));
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "postmaster.vyn"));
  EXPECT_EQ(IndexProblems(MailDir(), "root"), "");
  EXPECT_EQ(Box("root").find("\r\n.\r\n"), std::string::npos);
}

TEST_F(SmtpDeliveryTest, LongLinesAreStoredWhole) {
  StartServer();
  auto client = Connect();
  Envelope(*client, "root@example.test");
  std::string line(3000, 'q');
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, "\r\n" + line + "\r\n.\r\n"), "250 Message Accepted for Delivery.\r\n");
  EXPECT_THAT(Box("root"), HasSubstr("\r\n" + line + "\r\n"));
}

TEST_F(SmtpDeliveryTest, RemoteRecipientsAreQueuedAndLocalOnesDelivered) {
  StartServer();
  auto client = Connect();
  Envelope(*client, "root@example.test");
  EXPECT_EQ(Ask(*client, "RCPT TO:<x@foreign.test>\r\n"), "250 x@foreign.test... Recipient ok\r\n");
  EXPECT_EQ(Ask(*client, "RCPT TO:<y@other.test>\r\n"), "250 y@other.test... Recipient ok\r\n");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, "Subject: s\r\n\r\nbody\r\n.\r\n"), "250 Message Accepted for Delivery.\r\n");

  auto files = QueueFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "00000001.QUE");
  std::string queued = ReadFile(files[0]);
  EXPECT_THAT(queued, StartsWith("16777343\r\nalice@sender.test\r\nx@foreign.test,y@other.test\r\nFrom ???@??? "));
  EXPECT_THAT(queued, HasSubstr("\r\nSubject: s\r\n\r\nbody\r\n"));
  EXPECT_EQ(ReadIndex(MailDir() / "root.vyn").records.size(), 1u);
  // The spool is emptied once the message was taken (just after the reply);
  // the session keeps the empty file for its next message.
  EXPECT_TRUE(testing::WaitUntil([&] { return SpoolsEmpty(); }));
}

// Sessions one after another, a message each: the spool file is emptied after
// every message and handed on to the next session (the same file, under the
// same name: the sessions' pooled thread keeps its handle), so the directory
// never holds more than one and no message text stays behind.
TEST_F(SmtpDeliveryTest, ConsecutiveSessionsShareOneEmptiedSpoolFile) {
  StartServer();
  std::set<std::string> names;
  std::set<std::uintmax_t> inodes;
  // The start's probe has been a session too: once it has ended, its thread waits idle.
  ASSERT_TRUE(testing::WaitUntil([&] { return testing::IdleThreads(server_->Pid()) == 1; }));
  const long threadsBetweenSessions = testing::ActiveThreads(server_->Pid());
  for (int session = 0; session < 3; ++session) {
    auto client = Connect();
    for (int message = 0; message < 2; ++message) {
      Envelope(*client, "root@example.test");
      EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
      EXPECT_EQ(Ask(*client, "secret text\r\n.\r\n"), "250 Message Accepted for Delivery.\r\n");
    }
    EXPECT_EQ(Ask(*client, "QUIT\r\n"), "221 Closing connection. Goodbye.\r\n");
    client.reset();
    // The session has ended (its thread waits idle for the next), and kept its spool.
    ASSERT_TRUE(testing::WaitUntil([&] { return testing::ActiveThreads(server_->Pid()) == threadsBetweenSessions; }));
    ASSERT_TRUE(SpoolsEmpty());
    ASSERT_EQ(Spools().size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(Spools()[0].c_str(), &st), 0);
    names.insert(Spools()[0].filename().string());
    inodes.insert(st.st_ino);
  }
  EXPECT_EQ(names.size(), 1u);  // named after the one pooled thread, which keeps its handle
  EXPECT_EQ(inodes.size(), 1u);
  EXPECT_EQ(ReadIndex(MailDir() / "root.vyn").records.size(), 6u);
}

TEST_F(SmtpDeliveryTest, FailedLocalDeliveryAnswersOnceAndQueuesNothing) {
  StartServer();
  // A directory where the mailbox text should be: the append fails.
  std::filesystem::create_directory(MailDir() / "root.box");
  auto client = Connect();
  Envelope(*client, "root@example.test");
  EXPECT_EQ(Ask(*client, "RCPT TO:<x@foreign.test>\r\n"), "250 x@foreign.test... Recipient ok\r\n");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, "body\r\n.\r\n"), "500 Error on Delivery.\r\n");
  EXPECT_EQ(Ask(*client, "NOOP\r\n"), "250 OK\r\n");  // no second reply came between
  EXPECT_TRUE(QueueFiles().empty());
  // The reset was real: DATA needs a new envelope.
  EXPECT_EQ(Ask(*client, "DATA\r\n"), "503 Bad Sequence of Commands.\r\n");
}

// A full disk may pass: a message is refused for now (451, so the sender
// keeps it and tries again), whether the disk fills before the message is
// spooled or before it reaches the mailbox; the mailbox stays whole, and the
// message is accepted once there is room again.
TEST_F(SmtpDeliveryTest, LocalDeliveryOnAFullDiskIsRefusedForNow) {
  StartServer();
  // The domain's directory (spool and mailboxes) on a small file system of its
  // own, in this test's mount namespace.
  ASSERT_EQ(::mount("ostrane-full", MailDir().c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
  std::string text = "Subject: full\r\n\r\n";
  for (int i = 0; i < 100; ++i) text += std::string(60, 'x') + "\r\n";  // two pages of the file system
  text += ".\r\n";
  auto client = Connect();
  Envelope(*client, "root@example.test");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, text), "250 Message Accepted for Delivery.\r\n");
  const std::string box = Box("root");
  const std::string index = ReadFile(MailDir() / "root.vyn");
  // The spool is emptied just after the reply; the disk is filled once it is.
  ASSERT_TRUE(testing::WaitUntil([&] { return SpoolsEmpty(); }));

  // Full: not even the spool's first lines can be written.
  const auto filler = MailDir() / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  EXPECT_EQ(Ask(*client, "MAIL FROM:<alice@sender.test>\r\n"), kLocalError);

  // Room for the spool only: the append into the mailbox fails.
  std::filesystem::resize_file(filler, std::filesystem::file_size(filler) / 4096 * 4096 - 2 * 4096);
  Envelope(*client, "root@example.test");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, text), kLocalError);
  EXPECT_EQ(Box("root"), box);
  EXPECT_EQ(ReadFile(MailDir() / "root.vyn"), index);

  std::filesystem::remove(filler);
  Envelope(*client, "root@example.test");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, text), "250 Message Accepted for Delivery.\r\n");
  EXPECT_EQ(IndexProblems(MailDir(), "root"), "");
  EXPECT_EQ(ReadIndex(MailDir() / "root.vyn").records.size(), 2u);
  EXPECT_TRUE(QueueFiles().empty());
}

// A recipient's domain directory that is missing when the message ends may
// be made again: refused for now (451), nothing stored anywhere, and the
// sender's retry is delivered once the directory is back.
TEST_F(SmtpDeliveryTest, MissingDomainDirectoryIsRefusedForNowAndDeliveredOnceBack) {
  AccountSettings inSecond;
  inSecond.domainId = AddSecondDomain();
  AddAccount("carol", inSecond);
  const auto secondDir = db_.MailDir(kSecondDomain);
  StartServer();
  auto send = [&](const std::string& body) {
    auto client = Connect();
    Envelope(*client, "carol@second.test");
    EXPECT_EQ(Ask(*client, "RCPT TO:<root@example.test>\r\n"), "250 OK\r\n");
    EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
    return Ask(*client, "Subject: " + body + "\r\n\r\n" + body + "\r\n.\r\n");
  };
  std::filesystem::remove_all(secondDir);
  EXPECT_EQ(send("first try"), kLocalError);
  EXPECT_FALSE(std::filesystem::exists(secondDir));
  // All or none: the other recipient has no copy either.
  EXPECT_EQ(std::filesystem::exists(MailDir() / "root.vyn") ? ReadIndex(MailDir() / "root.vyn").records.size() : 0u, 0u);
  EXPECT_TRUE(QueueFiles().empty());

  std::filesystem::create_directory(secondDir);
  EXPECT_EQ(send("retry"), "250 Message Accepted for Delivery.\r\n");
  EXPECT_THAT(ReadFile(secondDir / "carol.box"), HasSubstr("\r\nretry\r\n"));
  EXPECT_EQ(ReadIndex(secondDir / "carol.vyn").records.size(), 1u);
  EXPECT_EQ(ReadIndex(MailDir() / "root.vyn").records.size(), 1u);
}

TEST_F(SmtpDeliveryTest, MessageThatCannotBeQueuedIsNotAccepted) {
  StartServer();
  std::filesystem::remove_all(QueueDir());
  std::ofstream(QueueDir()) << "not a directory";
  auto client = Connect();
  Envelope(*client, "x@foreign.test", "250 x@foreign.test... Recipient ok\r\n");
  EXPECT_EQ(Ask(*client, "RCPT TO:<root@example.test>\r\n"), "250 OK\r\n");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, "body\r\n.\r\n"), "451 Requested action aborted: local error in processing.\r\n");
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "root.vyn"));  // nor delivered locally
}

// The server may write files of at most 1 MiB: a larger message cannot be
// spooled, and is refused at its end instead of being accepted cut short.
TEST_F(SmtpDeliveryTest, MessageThatCannotBeSpooledIsNotAccepted) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  limited.rlim_cur = 1 << 20;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // inherited: writes fail with EFBIG instead
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  StartServer();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, oldHandler);

  auto client = Connect();
  Envelope(*client, "root@example.test");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  std::string line(999, 'b');
  std::string text;
  for (int i = 0; i < 1200; ++i) text += line + "\r\n";
  EXPECT_EQ(Ask(*client, text + ".\r\n"), "451 Requested action aborted: local error in processing.\r\n");
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "root.vyn"));
  // A message that fits still goes through.
  Envelope(*client, "root@example.test");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, "small\r\n.\r\n"), "250 Message Accepted for Delivery.\r\n");
}

TEST_F(SmtpDeliveryTest, OverlongDataLineAbandonsTheMessage) {
  StartServer();
  auto client = Connect();
  Envelope(*client, "root@example.test");
  EXPECT_THAT(Ask(*client, "DATA\r\n"), StartsWith("354 "));
  EXPECT_EQ(Ask(*client, "a\r\n" + std::string(5000, 'z') + "\r\nmore\r\n.\r\n"), "500 Buffer overflow\r\n");
  EXPECT_EQ(Ask(*client, "NOOP\r\n"), "250 OK\r\n");
  EXPECT_FALSE(std::filesystem::exists(MailDir() / "root.vyn"));
  // The session is greeted again, with an empty envelope.
  EXPECT_EQ(Ask(*client, "DATA\r\n"), "503 Bad Sequence of Commands.\r\n");
  EXPECT_EQ(Ask(*client, "MAIL FROM:<a@b.test>\r\n"), "250 OK\r\n");
}

}  // namespace
}  // namespace ostrane
