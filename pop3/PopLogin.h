#pragma once

// The database side of the POP3 login: finding the account a USER command names
// and checking the password PASS gives. Typed text reaches the database only as
// escaped filter values. The account's stored name (not the typed one, which
// the database matches regardless of case) names its mailbox.

#include "serverhost/SharedDatabase.h"

#include <string>

namespace ostrane {

// Where USER looks for the domain: by its name (user/domain) or by the address
// the client connected to.
struct DomainKey {
  enum class By { kName, kAddress };
  By by = By::kName;
  std::string value;
};

struct PopAccount {
  long userId = 0;
  long domainId = 0;
  std::string storedName;  // the account's name as the database holds it
  std::string directory;   // the domain's mailbox directory, one trailing separator dropped
};

enum class UserOutcome { kAccepted, kNoDomain, kNoMailbox, kAutoResponder, kDisabled };
enum class PasswordOutcome { kAccepted, kNoAccount, kWrong, kDatabaseError };

class PopLogin {
 public:
  explicit PopLogin(SharedDatabase& database) : database_(database) {}

  // The account `userName` of the domain `domain`. Database failures are traced
  // and count as a missing row.
  UserOutcome FindAccount(const std::string& userName, const DomainKey& domain, PopAccount& account);
  // The login to `account` (as USER found it) with `password`, checked against
  // the account as it is now: still there under the same ID, name and domain,
  // an enabled mailbox, with exactly this password. kNoAccount when it is gone
  // or is no longer such a mailbox. `now` gets the account as it is, with its
  // domain's directory read again.
  PasswordOutcome CheckLogin(const PopAccount& account, const std::string& password, PopAccount& now);

 private:
  bool FindDomain(const DomainKey& domain, long& domainId, std::string& directory);

  SharedDatabase& database_;
};

}  // namespace ostrane
