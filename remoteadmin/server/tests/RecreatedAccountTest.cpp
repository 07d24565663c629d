// An account deleted and added again under its name, with real mail: corvane
// delivers to the first account, dunmere deletes and re-adds it, sellivo
// serves the new one.

#include "pop3/tests/support/SellivoFixture.h"
#include "remoteadmin/server/tests/support/AdminClient.h"
#include "remoteadmin/server/tests/support/DunmereTest.h"
#include "serverhost/tests/support/LineClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <algorithm>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace ostrane::dunmere::testing {
namespace {

namespace fs = std::filesystem;
using ostrane::testing::PopClient;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

class RecreatedAccountTest : public DunmereTest {
 protected:
  void SetUp() override {
    DunmereTest::SetUp();
    Sql("UPDATE [Ports] SET [Num] = 2525 WHERE [Name] = 'SMTP';\n");
    // example.test resolves to the address it is served at, so its mail is kept here.
    const auto hosts = env_.root() / "hosts";
    std::ofstream(hosts) << "127.0.0.1 localhost example.test\n";
    ASSERT_EQ(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << "needs the test's mount namespace";
    StartDunmere();
    admin_ = std::make_unique<AdminClient>();
    admin_->Greeting();
    admin_->Login();
    admin_->Lock(0, "example.test");
  }

  void Deliver(const std::string& text) {
    ostrane::testing::ServerProcess corvane(ostrane::testing::BinDir() / "corvane", {}, env_.root() / "corvane.txt");
    ASSERT_TRUE(ostrane::testing::WaitUntil([] { return ostrane::testing::IsListening(2525, "127.0.0.1"); }))
        << corvane.Stderr();
    ostrane::testing::LineClient smtp("127.0.0.1", 2525);
    ASSERT_THAT(smtp.ReadLine().value_or(""), StartsWith("220 "));
    for (const std::string& command : {std::string("HELO client\r\n"), std::string("MAIL FROM: <a@remote.test>\r\n"),
                                       std::string("RCPT TO: <bob@example.test>\r\n"), std::string("DATA\r\n"),
                                       "Subject: for the first bob\r\n\r\n" + text + "\r\n.\r\n"}) {
      ASSERT_TRUE(smtp.Send(command));
      EXPECT_THAT(smtp.ReadLine().value_or(""), ::testing::AnyOf(StartsWith("250"), StartsWith("354"))) << command;
    }
  }

  std::unique_ptr<ostrane::testing::ServerProcess> StartSellivo() {
    auto sellivo = std::make_unique<ostrane::testing::ServerProcess>(
        ostrane::testing::BinDir() / "sellivo", std::vector<std::string>{}, env_.root() / "sellivo.txt");
    EXPECT_TRUE(ostrane::testing::WaitUntil([&] {
      return ostrane::testing::IsListening(ostrane::testing::kPopPort) || !sellivo->Running();
    })) << sellivo->Stderr();
    return sellivo;
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(db_.MailDir("example.test"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<AdminClient> admin_;
};

// The new bob's mailbox is empty; the first bob's mail is kept beside it under
// a name no account's mailbox can have. While a POP3 session of the first bob
// is still open (its QUIT would write his mailbox again), the name is refused.
TEST_F(RecreatedAccountTest, ANewAccountOfADeletedNameStartsEmptyAndTheOldMailIsKept) {
  EXPECT_THAT(admin_->Command("ADDUSER bob oldbob 0", 1), ElementsAre("+ User added successfully."));
  Deliver("mail of the first bob");
  const auto sellivo = StartSellivo();
  {
    PopClient first;
    first.Line();
    ASSERT_TRUE(first.Login("bob/example.test", "oldbob"));
    EXPECT_THAT(first.Command("STAT"), StartsWith("+OK 1 "));
    EXPECT_THAT(admin_->Command("DELUSER bob", 1), ElementsAre("+ User deleted successfully."));
    const std::vector<std::string> refused = admin_->Command("ADDUSER bob newbob 0", 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_THAT(refused[0], StartsWith("- The mail an earlier account \"bob\" left in "));
    EXPECT_THAT(refused[0], ::testing::EndsWith("User NOT added."));
    EXPECT_EQ(Value("SELECT count(*) FROM Users WHERE UserName = 'bob'"), "0");
    EXPECT_THAT(first.Command("QUIT"), StartsWith("+OK"));
  }
  // The session that has just ended lets go of the maildrop soon after its reply.
  std::vector<std::string> added;
  EXPECT_TRUE(ostrane::testing::WaitUntil([&] {
    added = admin_->Command("ADDUSER bob newbob 0", 1);
    return added == std::vector<std::string>{"+ User added successfully."};
  })) << (added.empty() ? "" : added[0]);

  PopClient second;
  second.Line();
  ASSERT_TRUE(second.Login("bob/example.test", "newbob"));
  EXPECT_EQ(second.Command("STAT"), "+OK 0 0\r\n");
  EXPECT_THAT(second.Command("QUIT"), StartsWith("+OK"));

  const std::string kept = R"(\.kept-[0-9]{8}T[0-9]{6}Z)";
  const std::vector<std::string> files = Files();
  std::vector<std::string> keptFiles;
  for (const std::string& name : files) {
    if (name.find(".kept-") != std::string::npos) keptFiles.push_back(name);
  }
  EXPECT_THAT(keptFiles, ElementsAre(MatchesRegex("bob\\.box" + kept), MatchesRegex("bob\\.vyn" + kept)));
  ASSERT_FALSE(keptFiles.empty());
  EXPECT_THAT(ostrane::testing::FileBytes(db_.MailDir("example.test") / keptFiles[0]),
              ::testing::HasSubstr("mail of the first bob"));
}

// The database matches names regardless of case, the mailbox files do not: an
// EDITUSER that names the account in another case keeps the account's name,
// so it neither leaves its own mailbox behind nor takes up the mail a deleted
// account of that spelling left.
TEST_F(RecreatedAccountTest, EditingAnAccountUnderAnotherCaseKeepsItsMailbox) {
  EXPECT_THAT(admin_->Command("ADDUSER bob oldbob 0", 1), ElementsAre("+ User added successfully."));
  Deliver("mail of the first bob");
  EXPECT_THAT(admin_->Command("DELUSER bob", 1), ElementsAre("+ User deleted successfully."));
  EXPECT_THAT(admin_->Command("ADDUSER Bob newbob 0", 1), ElementsAre("+ User added successfully."));
  EXPECT_THAT(admin_->Command("EDITUSER bob newbob 0", 1), ElementsAre("+ User updated successfully."));
  EXPECT_EQ(Value("SELECT UserName FROM Users WHERE UserName = 'bob'"), "Bob");

  const auto sellivo = StartSellivo();
  PopClient second;
  second.Line();
  ASSERT_TRUE(second.Login("bob/example.test", "newbob"));
  EXPECT_EQ(second.Command("STAT"), "+OK 0 0\r\n");
  EXPECT_THAT(second.Command("QUIT"), StartsWith("+OK"));
  EXPECT_THAT(ostrane::testing::FileBytes(db_.MailDir("example.test") / "bob.box"),
              ::testing::HasSubstr("mail of the first bob"));
}

// A login's answer waits its turn (here 8 s, after three failures of its
// address); the account it names may change meanwhile. The answer is true
// for the account as it is when it goes out: deleted and made anew, given
// another password or disabled, the right old password is refused with the
// wrong password's very answer, and never opens what the account has become.
TEST_F(RecreatedAccountTest, ALoginAnsweredAfterItsAccountChangedIsRefused) {
  struct Case {
    std::string address, user, change1, change2;
  };
  const std::vector<Case> cases = {
      {"127.0.0.2", "ghost", "DELUSER ghost", "ADDUSER ghost newest 0"},
      {"127.0.0.3", "repass", "CHPASS repass newest", ""},
      {"127.0.0.4", "idle", "EDITUSER idle oldpw 1", ""},
  };
  for (const Case& c : cases) {
    ASSERT_THAT(admin_->Command("ADDUSER " + c.user + " oldpw 0", 1), ElementsAre("+ User added successfully."));
  }
  const auto sellivo = StartSellivo();
  std::vector<std::unique_ptr<PopClient>> clients;
  for (const Case& c : cases) {
    clients.push_back(std::make_unique<PopClient>(c.address));
    ASSERT_THAT(clients.back()->Line(), StartsWith("+OK"));
  }
  // Three failures from each address, the addresses waiting side by side.
  for (int failure = 0; failure < 3; ++failure) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      ASSERT_EQ(clients[i]->Command("USER " + cases[i].user + "/example.test"), "+OK\r\n");
      ASSERT_TRUE(clients[i]->Send("PASS wrong\r\n"));
    }
    for (auto& client : clients) ASSERT_EQ(client->Line(std::chrono::seconds(30)), "-ERR Invalid login\r\n");
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(clients[i]->Command("USER " + cases[i].user + "/example.test"), "+OK\r\n");
    ASSERT_TRUE(clients[i]->Send("PASS oldpw\r\n"));
  }
  for (const Case& c : cases) {
    for (const std::string& change : {c.change1, c.change2}) {
      if (change.empty()) continue;
      EXPECT_THAT(admin_->Command(change, 1), ElementsAre(StartsWith("+ "))) << change;
    }
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The changes were made while the answer still waited.
    ASSERT_EQ(clients[i]->Line(std::chrono::milliseconds(0)), "<none>") << "answered before the change";
    EXPECT_EQ(clients[i]->Line(std::chrono::seconds(30)), "-ERR Invalid login\r\n") << cases[i].user;
    EXPECT_EQ(clients[i]->Command("STAT"), "-ERR Must Authenticate Login First\r\n");
  }
  // The new ghost and the new password log in from an address without failures.
  for (const auto& [user, password] : {std::pair{"ghost", "newest"}, std::pair{"repass", "newest"}}) {
    PopClient fresh("127.0.0.5");
    fresh.Line();
    EXPECT_TRUE(fresh.Login(std::string(user) + "/example.test", password)) << user;
    EXPECT_EQ(fresh.Command("STAT"), "+OK 0 0\r\n");
    EXPECT_THAT(fresh.Command("QUIT"), StartsWith("+OK"));
  }
}

}  // namespace
}  // namespace ostrane::dunmere::testing
