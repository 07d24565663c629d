#pragma once

// The kind of an account, stored in [Users].[Type]; every program that reads
// or writes accounts uses these values. A stored value not listed here counts
// as an ordinary account.

namespace ostrane {

enum AccountType : unsigned char { AccountUser = 0, AccountForward = 1, AccountAutoResponder = 2 };

}  // namespace ostrane
