#pragma once

// What the group-posting wizard's tests share: rows of domains, accounts and
// post groups written by the tests' own SQL, the wizard driven as a user
// drives it, and a fixed time zone.

#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"
#include "tools/grouppost/PostSheet.h"

#include <QString>

#include <filesystem>
#include <string>

namespace ostrane::tools::testsupport {

// TZ set for the scope, the C library told on the way in and out.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);

 private:
  struct Reload {
    ~Reload();
  } reload_;
  testing::ScopedEnv zone_;
};

// Adds a [Domain] row whose mailbox directory is made (unless `dir` is empty).
void AddDomain(const testing::TestDatabase& db, const std::string& name, const std::filesystem::path& dir);
// Adds an account linked to the domain named `domain`.
void AddAccount(const testing::TestDatabase& db, const std::string& user, const std::string& domain);
void AddGroup(const testing::TestDatabase& db, const std::string& group);
// Pairs the account `user` of the domain named `domain` with `group`.
void AddMember(const testing::TestDatabase& db, const std::string& user, const std::string& group,
               const std::string& domain);

// From page 1: page 2 filled with the group (chosen from the list), subject and
// body, then Finish on page 3.
void PostThroughWizard(CPostSheet& sheet, const QString& group, const QString& subject, const QString& body);
// Waits until the wizard has closed.
bool WaitClosed(const CPostSheet& sheet);

}  // namespace ostrane::tools::testsupport
