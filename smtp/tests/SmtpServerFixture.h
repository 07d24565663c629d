#pragma once

// A real corvane on a private database, in the test's own network namespace:
// the domain "example.test" served at 127.0.0.1 (a private /etc/hosts names
// it, and the configured name server on 127.0.0.1 answers the addresses that
// file gives), the SMTP port 2525, every event switch on.

#include "serverhost/tests/support/LineClient.h"
#include "serverhost/tests/support/ServerProcess.h"
#include "smtp/resolver/tests/ScriptedDnsServer.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ostrane::testing {

class SmtpServerFixture : public ::testing::Test {
 protected:
  static constexpr unsigned kPort = 2525;
  static constexpr char kDomain[] = "example.test";
  // Resolves to 127.0.0.1 too; AddSecondDomain makes it a domain of the server.
  static constexpr char kSecondDomain[] = "second.test";

  void SetUp() override;
  // Fails the test when the server reported a sanitizer error.
  void TearDown() override;

  // Fires a timer of the running server's main window now: its sweep (which
  // hands the fresh queue to delivery) or another.
  void FireTimer(unsigned timerId) const;
  void Sweep() const;

  // Starts corvane and waits until it listens.
  void StartServer();
  // Connects (from `localAddress` when given) and reads the greeting.
  std::unique_ptr<LineClient> Connect(const std::string& localAddress = {}, std::string* greeting = nullptr);
  // Sends `command` and reads one reply line.
  static std::string Ask(LineClient& client, const std::string& command);

  long DomainId() const;
  // Adds an account of the domain; returns its ID.
  struct AccountSettings {
    int type = 0;
    long diskLimit = 0;
    bool storeToDisk = false;
    std::string address1, address2, city;
    long domainId = 0;  // 0: the first domain
  };
  long AddAccount(const std::string& name, const AccountSettings& account);
  long AddAccount(const std::string& name) { return AddAccount(name, AccountSettings{}); }
  // Makes kSecondDomain a domain at `address` with its own directory; returns its ID.
  long AddSecondDomain(const std::string& address = "127.0.0.1");
  // A forward target of the account.
  void AddForward(long accountId, const std::string& address);
  // The event rows of `action` written so far.
  int EventRows(const std::string& action) const;
  // Waits until at least `count` rows of `action` exist.
  bool WaitForEventRows(const std::string& action, int count) const;
  // Adds an address to the loopback interface of the namespace.
  static void AddLoopbackAddress(const std::string& address);

  std::filesystem::path MailDir() const { return db_.MailDir(kDomain); }
  std::filesystem::path QueueDir() const { return db_.QueueDir(); }
  static std::string ReadFile(const std::filesystem::path& path);

  // The SMTP port the server is set up with (a fixture may choose 25, where
  // the server's own relaying finds it).
  unsigned port_ = kPort;
  IsolatedRunEnvironment env_;
  TestDatabase db_;
  std::unique_ptr<ServerProcess> server_;
  // The name server the database names at first (127.0.0.1, port 53): no
  // mail hosts, the addresses of the hosts file.
  std::unique_ptr<ScriptedDnsServer> hostsNameServer_;
};

}  // namespace ostrane::testing
