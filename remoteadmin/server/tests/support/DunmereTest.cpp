/*
 * Gives each test a seeded database in SetUp, starts dunmere with its stderr kept in the run
 * directory, and reads the same database file by running the sqlite3 shell.
 */
#include "remoteadmin/server/tests/support/DunmereTest.h"

#include "remoteadmin/server/tests/support/AdminClient.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace ostrane::dunmere::testing {
namespace {

// The text in single quotes for the shell.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Each quote closes the quoted text, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void DunmereTest::SetUp() { db_.SeedFirstInstallation(); }

void DunmereTest::StartDunmere(const std::vector<std::string>& args) {
  dunmere_ = std::make_unique<ostrane::testing::ServerProcess>(Dunmere(), args, env_.root() / "dunmere-stderr.txt");
  // Stopping when the process exits ends the wait early for a server that crashed at start, and
  // its stderr explains why.
  ASSERT_TRUE(ostrane::testing::WaitUntil(
      [&] { return ostrane::testing::IsListening(kAdminPort) || !dunmere_->Running(); }))
      << dunmere_->Stderr();
  // The wait can also end because the process died, which this catches.
  ASSERT_TRUE(dunmere_->Running()) << dunmere_->Stderr();
}

std::vector<std::string> DunmereTest::Rows(const std::string& select) const {
  // The .timeout lets sqlite3 wait up to 5 seconds for a locked database instead of failing at
  // once.
  std::string command = "sqlite3 -batch -noheader -separator '|' -cmd '.timeout 5000' " +
                        ShellQuoted(db_.DatabaseFile().string()) + " " + ShellQuoted(select);
  std::vector<std::string> rows;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run sqlite3";
    return rows;
  }
  std::string text;
  std::array<char, 4096> chunk;
  // All output is read before pclose, which waits for sqlite3 to exit.
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) text.append(chunk.data(), n);
  int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sqlite3 failed on: " << select;
  // The final newline adds no empty row, so "a|1\nb|2\n" gives two rows and no output gives none.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    rows.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

std::string DunmereTest::Value(const std::string& select) const {
  auto rows = Rows(select);
  return rows.empty() ? std::string() : rows.front();
}

}  // namespace ostrane::dunmere::testing
