#pragma once

// A large installation written straight into a test's database with the
// sqlite3 program (seconds, where the record layer would take minutes):
// 20 domains beside the seeded one, 20,000 accounts spread over them (some
// forwarding, some with auto-responders), and 1,000,000 Event Log rows over
// the last 30 days, one every 2.592 s, oldest first, the newest at the time
// of writing. Row i (i = 1 .. 1,000,000, its ID in an empty log) has the
// action CONN, DISC, DATA or ERR for i % 4 = 0, 1, 2 or 3 (a quarter each),
// the domain "domain<1 + i % 20>.test" and the Info "session <i> of the
// large installation".

#include "testing/TestDatabase.h"

#include <string>

namespace ostrane::console::testsupport {

inline constexpr int kLargeDomains = 20;
inline constexpr int kLargeAccounts = 20000;
inline constexpr int kLargeEventRows = 1000000;

// Fills the database; fails the calling test when sqlite3 does not succeed.
void WriteLargeInstallation(const testing::TestDatabase& db);

// Runs a script through the sqlite3 program on the test's database file.
void RunSqlite3(const testing::TestDatabase& db, const std::string& script);

// Resident memory of this process, in KiB.
long VmRssKiB();

// Bytes this process has read through read() and its kin so far (rchar of
// /proc/self/io): every database page SQLite reads counts, whether or not the
// kernel had it cached.
long long BytesRead();

}  // namespace ostrane::console::testsupport
