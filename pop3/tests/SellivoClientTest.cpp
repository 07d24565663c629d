// Real POP3 clients against the real sellivo: Python's poplib and mpop log in
// with "user/domain" and with the bare name (the domain being the one of the
// address they connected to), fetch every message and delete it.

#include "pop3/tests/support/SellivoFixture.h"
#include "mailstore/MailboxAppend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace ostrane {
namespace {

using ostrane::testing::FileBytes;
using ostrane::testing::StoredMessage;

// What a client hands on for a stored message: all but the envelope line, with
// the doubled leading dots of the wire form made single again.
std::string Delivered(const std::string& stored) {
  std::string text = stored.substr(stored.find("\r\n") + 2);
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end + 2 - start);
    if (line.starts_with("..")) line.erase(0, 1);
    out += line;
    start = end + 2;
  }
  return out;
}

std::string WithLfOnly(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

class SellivoClientTest : public ostrane::testing::SellivoTest {
 protected:
  void SetUp() override {
    // A second domain on another address of this host, with its own account.
    std::filesystem::create_directories(SecondDir());
    db_.RunScript("INSERT INTO [Domain] ([Name], [IP], [Dir], [EmailLimit]) VALUES ('second.test', '127.0.0.2', '" +
                  SecondDir().string() + "/', 0);\n");
    db_.RunScript("INSERT INTO [Users] ([UserName], [Password]) VALUES ('carol', 'c-pass');\n"
                  "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), "
                  "(SELECT [ID] FROM [Domain] WHERE [Name] = 'second.test'));\n");
    server_ = Start();
  }

  std::filesystem::path SecondDir() const { return db_.Root() / "mail" / "second.test"; }

  // Fills `dir`/`user` with messages of varied shape; their stored texts.
  std::vector<std::string> Fill(const std::filesystem::path& dir, const std::string& user, const std::string& tag) {
    std::vector<std::string> stored;
    std::string big;
    for (int i = 0; i < 300; ++i) big += "line " + std::to_string(i) + " of " + tag + "\r\n";
    const std::string texts[] = {
        "Subject: " + tag + " one\r\n\r\nshort\r\n",
        "Subject: " + tag + " two\r\n\r\n..a line that began with a dot\r\n..\r\n" + std::string(1200, 'w') + "\r\n",
        "Subject: " + tag + " three\r\n\r\n" + big,
    };
    auto mailbox = MailboxFile::For(dir.string(), user);
    for (const std::string& text : texts) {
      stored.push_back(StoredMessage(text));
      EXPECT_TRUE(AppendMessage(*mailbox, MessageSource::Bytes(stored.back()), LockWait::Once()).status.ok());
    }
    return stored;
  }

  // Runs poplib; the texts it received, in order.
  std::vector<std::string> FetchWithPoplib(const std::string& address, const std::string& login,
                                           const std::string& password) {
    auto out = env_.root() / ("poplib-" + std::to_string(++runs_));
    std::filesystem::create_directories(out);
    std::string command = "/usr/bin/python3 " + (ostrane::testing::SourceDir() / "pop3/tests/poplib_fetch.py").string() +
                          " " + address + " '" + login + "' '" + password + "' " + out.string() + " > " +
                          (out / "count.txt").string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> texts;
    for (int n = 1; std::filesystem::exists(out / (std::to_string(n) + ".eml")); ++n) {
      texts.push_back(FileBytes(out / (std::to_string(n) + ".eml")));
    }
    return texts;
  }

  // Runs mpop (deleting what it fetched) into a maildir; the texts it delivered.
  std::multiset<std::string> FetchWithMpop(const std::string& address, const std::string& login,
                                           const std::string& password) {
    auto root = env_.root() / ("mpop-" + std::to_string(++runs_));
    for (const char* sub : {"new", "cur", "tmp"}) std::filesystem::create_directories(root / "maildir" / sub);
    auto config = root / "mpoprc";
    std::ofstream(config) << "defaults\ntls off\nauth user\nkeep off\nreceived_header off\n"
                          << "account default\nhost " << address << "\nport 110\nuser " << login << "\npassword "
                          << password << "\ndelivery maildir " << (root / "maildir").string() << "\nuidls_file "
                          << (root / "uidls").string() << "\n";
    std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string command = "mpop -q -C " + config.string() + " > " + (root / "out.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << FileBytes(root / "out.txt");
    std::multiset<std::string> texts;
    for (const auto& entry : std::filesystem::directory_iterator(root / "maildir" / "new")) {
      texts.insert(FileBytes(entry.path()));
    }
    return texts;
  }

  std::unique_ptr<ostrane::testing::ServerProcess> server_;
  int runs_ = 0;
};

TEST_F(SellivoClientTest, PoplibFetchesAndDeletesWithEitherLogin) {
  auto stored = Fill(MailDir(), "postmaster", "pm");
  auto received = FetchWithPoplib("127.0.0.1", "postmaster/example.test", "lorvex");
  ASSERT_EQ(received.size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(received[i], Delivered(stored[i])) << i;
  EXPECT_TRUE(Records("postmaster").empty());
  EXPECT_EQ(BoxBytes("postmaster"), "");

  // The bare name is looked up in the domain of the address connected to.
  auto carols = Fill(SecondDir(), "carol", "carol");
  received = FetchWithPoplib("127.0.0.2", "carol", "c-pass");
  ASSERT_EQ(received.size(), carols.size());
  for (std::size_t i = 0; i < carols.size(); ++i) EXPECT_EQ(received[i], Delivered(carols[i])) << i;
  EXPECT_EQ(FileBytes(SecondDir() / "carol.box"), "");
}

TEST_F(SellivoClientTest, MpopFetchesAndDeletesWithEitherLogin) {
  auto stored = Fill(MailDir(), "postmaster", "pm");
  auto received = FetchWithMpop("127.0.0.1", "postmaster/example.test", "lorvex");
  // mpop stores its messages with LF line ends.
  std::multiset<std::string> expected;
  for (const std::string& text : stored) expected.insert(WithLfOnly(Delivered(text)));
  EXPECT_EQ(received, expected);
  EXPECT_EQ(BoxBytes("postmaster"), "");

  auto carols = Fill(SecondDir(), "carol", "carol");
  received = FetchWithMpop("127.0.0.2", "carol", "c-pass");
  expected.clear();
  for (const std::string& text : carols) expected.insert(WithLfOnly(Delivered(text)));
  EXPECT_EQ(received, expected);
  EXPECT_EQ(FileBytes(SecondDir() / "carol.box"), "");
}

}  // namespace
}  // namespace ostrane
