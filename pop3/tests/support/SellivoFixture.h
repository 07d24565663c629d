#pragma once

// What the POP3 server tests share: a private database seeded with a first
// installation (domain "example.test" on 127.0.0.1, accounts "postmaster" and
// "root" with password "lorvex"), a private run directory, the real sellivo
// program started as a child, mailboxes filled through the mail store, and a
// small POP3 client.

#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "mailstore/MailIndexRecord.h"
#include "mailstore/MailboxFile.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ostrane::testing {

inline constexpr unsigned kPopPort = 110;
inline constexpr char kDomain[] = "example.test";
inline constexpr char kPassword[] = "lorvex";

// A POP3 client on 127.0.0.1:110 (optionally from a chosen local address).
class PopClient {
 public:
  explicit PopClient(const std::string& localAddress = {}, const std::string& address = "127.0.0.1");

  bool Connected() const { return line_.Connected(); }
  // The next line with its CR LF, or "<none>" after the time-out or the end.
  std::string Line(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Sends `command` with CR LF and returns the first reply line.
  std::string Command(const std::string& command);
  // The lines after a positive first line, up to and including ".\r\n".
  std::string Rest();
  // USER and PASS; true when both were accepted. A maildrop another session
  // holds is waited for (PASS tried again) for up to 20 s.
  bool Login(const std::string& user, const std::string& password = kPassword);
  bool Send(const std::string& raw) { return line_.Send(raw); }
  bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5)) { return line_.WaitForClose(timeout); }

 private:
  LineClient line_;
};

// A stored message: the envelope line, then the header and body lines given.
std::string StoredMessage(const std::string& headerAndBody);
// The bytes of a file ("" when it is missing).
std::string FileBytes(const std::filesystem::path& path);

class SellivoTest : public ::testing::Test {
 protected:
  SellivoTest();

  static std::filesystem::path Sellivo() { return BinDir() / "sellivo"; }
  // Starts sellivo and waits until it listens (or has ended).
  std::unique_ptr<ServerProcess> Start(const std::vector<std::string>& args = {});
  std::unique_ptr<ServerProcess> StartProcess(const std::vector<std::string>& args = {});

  std::filesystem::path MailDir() const { return db_.MailDir(kDomain); }
  MailboxFile Mailbox(const std::string& user) const;
  // Appends `text` to the mailbox of `user`; the record it got.
  MailIndexRecord Append(const std::string& user, const std::string& text) const;
  std::string BoxBytes(const std::string& user) const { return FileBytes(Mailbox(user).TextPath()); }
  std::string IndexBytes(const std::string& user) const { return FileBytes(Mailbox(user).IndexPath()); }
  // The index's records and trailing counter, read through the store.
  std::vector<MailIndexRecord> Records(const std::string& user, std::int32_t* lastId = nullptr) const;

  // Adds an account of the seeded domain; its ID.
  long AddAccount(const std::string& name, const std::string& password, int type = 0, bool disabled = false);
  // The ID of an account.
  long AccountId(const std::string& name);

  IsolatedRunEnvironment env_;
  TestDatabase db_;
  int started_ = 0;
};

}  // namespace ostrane::testing
