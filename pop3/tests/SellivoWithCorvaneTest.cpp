// Mail that the real corvane took from Python's smtplib, read back through the
// real sellivo: real POP3 clients receive exactly what was stored, and POP3
// sessions that retrieve, delete and quit while deliveries go on lose and
// double nothing. Both servers run on one private database.

#include "pop3/tests/support/GeneratedMessage.h"
#include "pop3/tests/support/SellivoFixture.h"
#include "mailstore/MailboxLock.h"
#include "mailstore/MailboxSnapshot.h"
#include "smtp/tests/MailboxAudit.h"
#include "smtp/tests/SmtpServerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace ostrane {
namespace {

using namespace std::chrono_literals;
using ostrane::testing::FileBytes;
using ostrane::testing::PopClient;
using ostrane::testing::ServerProcess;
using ostrane::testing::SourceDir;

std::string Peer(const std::string& script) { return (SourceDir() / "pop3/tests" / script).string(); }

// What a POP3 client hands on for a stored message: the stored text without
// its envelope line ("From ???@??? <date>", which the server never sends),
// with the leading dot that the wire form doubles made single again. The
// client strips the ".\r\n" that ends the reply and undoes that doubling;
// nothing else changes.
std::string Delivered(const std::string& stored) {
  std::string out;
  for (std::size_t start = stored.find("\r\n") + 2; start < stored.size();) {
    const std::size_t end = stored.find("\r\n", start) + 2;
    const std::size_t from = stored[start] == '.' ? start + 1 : start;
    out += stored.substr(from, end - from);
    start = end;
  }
  return out;
}

std::string WithLfOnly(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// The number n of a tag "user.<round><client>-n".
int NumberOf(const std::string& tag) { return std::atoi(tag.c_str() + tag.rfind('-') + 1); }

// The body send_tagged.py writes for `tag`, in wire form (leading dot doubled).
std::string WireBody(const std::string& tag) {
  const int n = NumberOf(tag);
  std::string body = "..a line that begins with a dot, of " + tag + "\r\nFrom the start of a line, " + tag + "\r\n";
  for (int i = 0; i < n % 5; ++i) body += "line " + std::to_string(i) + " of " + tag + "\r\n";
  if (n % 3 == 0) {
    std::string line = "long line of " + tag + " ";
    body += line + std::string(700 - line.size(), 'x') + "\r\n";
  }
  return body + "end of " + tag + "\r\n";
}

// The tag of a message text in wire form (the header and body the sender
// wrote, after the lines the server added); "" when the text is not exactly
// what send_tagged.py sent for that tag.
std::string WholeTag(const std::string& text) {
  const std::string tag = ostrane::testing::SubjectOf(text);
  const auto bodyAt = text.find("\r\n\r\n");
  if (tag.empty() || bodyAt == std::string::npos) return {};
  if (text.find("\r\nMessage-ID: <" + tag + "@client.test>\r\n") > bodyAt) return {};
  return text.substr(bodyAt + 4) == WireBody(tag) ? tag : std::string();
}

struct SendRun {
  std::unique_ptr<ServerProcess> process;
  std::filesystem::path results;
};

class SellivoWithCorvaneTest : public ostrane::testing::SmtpServerFixture {
 protected:
  void SetUp() override {
    SmtpServerFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    sellivo_ = std::make_unique<ServerProcess>(ostrane::testing::BinDir() / "sellivo", std::vector<std::string>{},
                                               env_.root() / "sellivo-stderr.txt");
    ASSERT_TRUE(ostrane::testing::WaitUntil(
        [&] { return ostrane::testing::IsListening(ostrane::testing::kPopPort) || !sellivo_->Running(); }));
    ASSERT_TRUE(sellivo_->Running()) << sellivo_->Stderr();
  }

  void TearDown() override {
    SmtpServerFixture::TearDown();
    if (!sellivo_) return;
    std::string errors = sellivo_->Stderr();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  }

  // Starts send_tagged.py: `clients` smtplib connections to corvane, each
  // sending `count` messages to `users` in turn.
  SendRun StartSending(const std::string& round, int clients, int count, const std::vector<std::string>& users) {
    SendRun run{nullptr, env_.root() / ("sent-" + round + ".txt")};
    std::vector<std::string> args{Peer("peers/send_tagged.py"), "127.0.0.1", std::to_string(kPort),
                                  run.results.string(), round, std::to_string(clients), std::to_string(count)};
    for (const std::string& user : users) args.push_back(user + "@" + kDomain);
    run.process = std::make_unique<ServerProcess>("/usr/bin/python3", args, env_.root() / ("sender-" + round + ".txt"));
    return run;
  }

  // Waits for the sender; the tags corvane accepted with 250, in the order the
  // answers came. A refusal or a failed sender fails the test.
  std::vector<std::string> Accepted(SendRun& run) {
    auto status = run.process->WaitForExit(45s);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << run.process->Stderr();
    std::vector<std::string> tags;
    std::ifstream in(run.results);
    for (std::string word, tag; in >> word >> tag;) {
      if (word == "ACCEPTED") {
        tags.push_back(tag);
      } else {
        std::string reason;
        std::getline(in, reason);
        ADD_FAILURE() << tag << " refused:" << reason;
      }
    }
    return tags;
  }

  // Sends three messages to postmaster through corvane; their stored texts,
  // each checked to be the message sent.
  std::vector<std::string> DeliverThree(const std::string& round) {
    SendRun run = StartSending(round, 1, 3, {"postmaster"});
    const auto tags = Accepted(run);
    auto stored = Stored("postmaster");
    EXPECT_EQ(tags.size(), 3u);
    EXPECT_EQ(stored.size(), tags.size());
    for (std::size_t i = 0; i < stored.size() && i < tags.size(); ++i) {
      EXPECT_EQ(WholeTag(stored[i]), tags[i]) << stored[i];
    }
    return stored;
  }

  // The stored texts of a mailbox, read through the store under its lock.
  std::vector<std::string> Stored(const std::string& user) {
    auto mailbox = MailboxFile::For(MailDir().string(), user);
    MailboxSnapshot box;
    EXPECT_TRUE(box.Take(*mailbox, LockWait::UpTo(10s)).ok());
    std::vector<std::string> texts;
    for (const MailIndexRecord& record : box.Records()) {
      EXPECT_TRUE(box.ReadMessage(record.number, texts.emplace_back()).ok());
    }
    return texts;
  }

  // Empty when the index is 16-byte records plus the trailing counter, numbered
  // 1..N, each end offset the running sum of the sizes, the ids ascending and
  // not above the counter, and the text exactly as long as the last end offset;
  // otherwise what is wrong. (Deletions leave gaps between the ids.) A mailbox
  // nothing was delivered to yet has neither file.
  std::string IndexFaults(const std::string& user) {
    const auto indexFile = MailDir() / (user + ".vyn"), textFile = MailDir() / (user + ".box");
    if (!std::filesystem::exists(indexFile) && !std::filesystem::exists(textFile)) return {};
    const auto index = ostrane::testing::ReadIndex(indexFile);
    if (!index.wellFormed) return "index is not 16*N+4 bytes";
    std::int64_t end = 0;
    std::int32_t id = 0;
    for (std::size_t i = 0; i < index.records.size(); ++i) {
      const auto& record = index.records[i];
      const std::string which = "record " + std::to_string(i + 1) + ": ";
      if (record.number != static_cast<std::int32_t>(i + 1)) return which + "misnumbered";
      end += record.size;
      if (record.end != end) return which + "wrong end offset";
      if (record.id <= id) return which + "id not ascending";
      id = record.id;
    }
    if (index.lastId < id) return "trailing counter below the last id";
    std::error_code missing;
    const auto size = std::filesystem::file_size(textFile, missing);
    const std::int64_t length = missing ? 0 : static_cast<std::int64_t>(size);
    if (length != end) return "text is " + std::to_string(length) + " bytes, index ends at " + std::to_string(end);
    return {};
  }

  // Python's poplib fetches, deletes and quits; the texts it received, in order.
  // poplib removes each line's CR LF (the script joins them with CR LF again)
  // and drops the first of two leading dots.
  std::vector<std::string> FetchWithPoplib(const std::string& login, const std::string& password) {
    auto out = env_.root() / ("poplib-" + std::to_string(++runs_));
    std::filesystem::create_directories(out);
    std::string command = "/usr/bin/python3 " + Peer("poplib_fetch.py") + " 127.0.0.1 '" + login + "' '" + password +
                          "' " + out.string() + " > " + (out / "count.txt").string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> texts;
    for (int n = 1; std::filesystem::exists(out / (std::to_string(n) + ".eml")); ++n) {
      texts.push_back(FileBytes(out / (std::to_string(n) + ".eml")));
    }
    return texts;
  }

  // mpop fetches and deletes into a maildir; the files it delivered. mpop drops
  // the first of two leading dots and stores lines ending in LF alone (its own
  // Received line is switched off).
  std::multiset<std::string> FetchWithMpop(const std::string& login, const std::string& password) {
    auto root = env_.root() / ("mpop-" + std::to_string(++runs_));
    for (const char* sub : {"new", "cur", "tmp"}) std::filesystem::create_directories(root / "maildir" / sub);
    auto config = root / "mpoprc";
    std::ofstream(config) << "defaults\ntls off\nauth user\nkeep off\nreceived_header off\naccount default\n"
                          << "host 127.0.0.1\nport 110\nuser " << login << "\npassword " << password
                          << "\ndelivery maildir " << (root / "maildir").string() << "\nuidls_file "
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

  std::unique_ptr<ServerProcess> sellivo_;
  int runs_ = 0;
};

// Both ways to log in: with the domain named, and with the bare name, which
// takes the domain served at the address the client connected to.
const char* const kLogins[] = {"postmaster/example.test", "postmaster"};

TEST_F(SellivoWithCorvaneTest, PoplibReceivesWhatCorvaneStoredAndDeletesIt) {
  int round = 0;
  for (const char* login : kLogins) {
    SCOPED_TRACE(login);
    auto stored = DeliverThree("p" + std::to_string(++round));
    auto received = FetchWithPoplib(login, "lorvex");
    ASSERT_EQ(received.size(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(received[i], Delivered(stored[i])) << i;
    EXPECT_TRUE(Stored("postmaster").empty());
    EXPECT_EQ(IndexFaults("postmaster"), "");
  }
}

TEST_F(SellivoWithCorvaneTest, MpopReceivesWhatCorvaneStoredAndDeletesIt) {
  int round = 0;
  for (const char* login : kLogins) {
    SCOPED_TRACE(login);
    std::multiset<std::string> expected;
    for (const std::string& text : DeliverThree("m" + std::to_string(++round))) {
      expected.insert(WithLfOnly(Delivered(text)));
    }
    EXPECT_EQ(expected.size(), 3u);
    EXPECT_EQ(FetchWithMpop(login, "lorvex"), expected);
    EXPECT_TRUE(Stored("postmaster").empty());
    EXPECT_EQ(IndexFaults("postmaster"), "");
  }
}

// Concurrency: smtplib clients deliver through corvane while two POP3 sessions
// per mailbox at a time retrieve everything, delete their share and quit.
struct Account {
  std::string name, password;
};

class SellivoWithCorvaneConcurrencyTest : public SellivoWithCorvaneTest {
 protected:
  // One session of `account`: retrieves every message it lists, checks it is
  // whole, marks those whose tag number has the parity `share` (so no two sessions
  // ever mark the same message), and on QUIT's "+OK" counts them as taken.
  void Session(const Account& account, int share) {
    PopClient client;
    std::string login = share == 0 ? account.name + "/" + kDomain : account.name;
    if (client.Line().rfind("+OK", 0) != 0 || !client.Login(login, account.password)) {
      ADD_FAILURE() << "login as " << login;
      return;
    }
    if (client.Command("LIST").rfind("+OK", 0) != 0) {
      ADD_FAILURE() << "LIST of " << login;
      return;
    }
    std::vector<int> numbers;
    std::istringstream listing(client.Rest());
    for (std::string number, size; listing >> number >> size;) numbers.push_back(std::atoi(number.c_str()));
    std::vector<std::string> marked;
    for (int n : numbers) {
      std::string head = client.Command("RETR " + std::to_string(n));
      if (head == "-ERR No such message\r\n") continue;  // the other session removed it meanwhile
      std::string text = client.Rest();
      const std::string tag = text.size() >= 3 ? WholeTag(text.substr(0, text.size() - 3)) : std::string();
      if (head.rfind("+OK ", 0) != 0 || tag.empty()) {
        ADD_FAILURE() << "RETR " << n << " of " << login << ": " << head << text;
        return;
      }
      if (NumberOf(tag) % 2 != share) continue;
      std::string reply = client.Command("DELE " + std::to_string(n));
      if (reply.rfind("+OK", 0) != 0) {
        ADD_FAILURE() << "DELE " << n << " of " << login << ": " << reply;
        return;
      }
      marked.push_back(tag);
    }
    std::string quit = client.Command("QUIT");
    ASSERT_EQ(quit, "+OK Closing connection. Goodbye.\r\n");
    std::lock_guard<std::mutex> lock(mutex_);
    taken_.insert(marked.begin(), marked.end());
  }

  std::mutex mutex_;
  std::multiset<std::string> taken_;
};

TEST_F(SellivoWithCorvaneConcurrencyTest, SessionsDuringDeliveriesLoseAndDoubleNothing) {
  AddAccount("alice");
  const std::vector<Account> accounts{{"postmaster", "lorvex"}, {"root", "lorvex"}, {"alice", "pw"}};
  constexpr int kClients = 4, kPerClient = 45;
  SendRun sending = StartSending("c", kClients, kPerClient, {"postmaster", "root", "alice"});

  std::atomic<bool> running{true};
  std::atomic<int> rounds{0};
  std::vector<std::thread> sessions;
  // Two clients per account: one session at a time owns a maildrop, so they
  // take turns (a login waits while the other holds it).
  for (const Account& account : accounts) {
    for (int share : {0, 1}) {
      sessions.emplace_back([&, share] {
        for (; running; ++rounds) Session(account, share);
      });
    }
  }
  // Meanwhile, under each mailbox's shared lock (no append or rewrite is
  // half done then), the index describes the text exactly.
  std::thread checker([&] {
    int checks = 0;
    for (; running; ++checks) {
      for (const Account& account : accounts) {
        MailboxLock lock;
        ASSERT_TRUE(lock.Acquire(*MailboxFile::For(MailDir().string(), account.name), MailboxLock::Mode::kShared,
                                 LockWait::UpTo(10s)).ok());
        EXPECT_EQ(IndexFaults(account.name), "") << account.name;
      }
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(checks, 1);
  });
  const auto accepted = Accepted(sending);
  running = false;
  for (auto& session : sessions) session.join();
  EXPECT_GT(rounds, 6);  // sessions ran again and again while the mail came in
  checker.join();
  EXPECT_EQ(accepted.size(), std::size_t{kClients * kPerClient});

  // Every accepted message was either taken once or is still stored once,
  // whole; nothing else is anywhere.
  std::multiset<std::string> found = taken_;
  for (const Account& account : accounts) {
    for (const std::string& text : Stored(account.name)) {
      EXPECT_EQ(text.rfind("From ???@??? ", 0), 0u) << text;
      found.insert(WholeTag(text.substr(text.find("\r\n") + 2)));
    }
    EXPECT_EQ(IndexFaults(account.name), "") << account.name;
  }
  EXPECT_EQ(found, std::multiset<std::string>(accepted.begin(), accepted.end()));
}

}  // namespace
}  // namespace ostrane
