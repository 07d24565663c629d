// scripts/setup-datasource.sh --no-rows prepares what kestrin needs and nothing
// more: the data source and a database with the whole schema, without rows,
// directories or a password file.

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ostrane::testing {
namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

TEST(SetupNoRowsTest, DataSourceAndEmptySchemaOnly) {
  ScopedTempDir root;
  const fs::path db = root.path() / "lib" / "ostrane.db";
  ScopedEnv sysIni("ODBCSYSINI", root.path().string());
  ScopedEnv userIni("ODBCINI", (root.path() / "odbc.ini").string());
  ScopedEnv dbFile("OSTRANE_DB", db.string());
  ScopedEnv spool("OSTRANE_SPOOL_DIR", (root.path() / "spool").string());
  ScopedEnv config("OSTRANE_CONFIG_DIR", (root.path() / "etc").string());
  const std::string script = (SourceDir() / "scripts" / "setup-datasource.sh").string();
  ASSERT_EQ(std::system((script + " --no-rows >/dev/null").c_str()), 0);

  std::ifstream ini(root.path() / "odbc.ini");
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("[Ostrane]"), std::string::npos);
  EXPECT_NE(text.str().find(db.string()), std::string::npos);
  const std::string sql = "sqlite3 " + db.string() +
                          " \"SELECT (SELECT count(*) FROM System) + (SELECT count(*) FROM Admin) + "
                          "(SELECT count(*) FROM Ports) + (SELECT count(*) FROM Domain), "
                          "(SELECT count(*) FROM pragma_table_info('Users') WHERE name = 'StoreToDisk')\"";
  EXPECT_EQ(Output(sql), "0|1\n");
  EXPECT_FALSE(fs::exists(root.path() / "spool"));
  EXPECT_FALSE(fs::exists(root.path() / "etc" / "admin-password"));

  // Run again, it leaves the database alone; an unknown option is refused.
  EXPECT_EQ(std::system((script + " --no-rows >/dev/null").c_str()), 0);
  EXPECT_NE(std::system((script + " --no-such-option 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace ostrane::testing
