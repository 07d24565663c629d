/*
 * Holds a lock on an SQLite database from a separate Python process for a set time, so tests can
 * see how other code behaves while the database is busy.
 */
#include "testing/DatabaseLockHolder.h"

namespace ostrane::testing {

DatabaseLockHolder::DatabaseLockHolder(const std::filesystem::path& database, std::chrono::seconds hold,
                                       const std::string& begin) {
  // isolation_level=None stops Python from opening its own transactions, so `begin` runs as given;
  // `begin` and the path must contain no single quotes.
  const std::string command = "/usr/bin/python3 -c 'import sqlite3, sys, time\n"
                              "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                              "c.execute(\"" + begin + "\")\n"
                              "print(\"locked\", flush=True)\n"
                              "time.sleep(" + std::to_string(hold.count()) + ")\n"
                              "c.execute(\"COMMIT\")' '" + database.string() + "'";
  pipe_ = ::popen(command.c_str(), "r");
  char line[16] = "";
  // Blocks until the child prints; locked_ is true only for the exact line "locked\n".
  locked_ = pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr && std::string(line) == "locked\n";
}

void DatabaseLockHolder::Release() {
  // pclose waits for the child to exit, so this returns only after the hold time has passed.
  if (pipe_ != nullptr) ::pclose(pipe_);
  pipe_ = nullptr;
}

}  // namespace ostrane::testing
