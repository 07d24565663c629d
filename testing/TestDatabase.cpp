#include "testing/TestDatabase.h"

#include <odbcinst.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "records/Database.h"
#include "records/SqlText.h"

namespace ostrane::testing {
namespace {

constexpr const char* kDriverLibrary = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
constexpr const char* kOlderSchemaMarker = "-- @@ older schema ends here @@";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The ODBC driver manager keeps the first ODBCSYSINI it sees for the life of the
// process and caches entries it read for some seconds (measured: a second fixture
// created 25 s after the first found no data source). So every fixture of a
// process shares one directory of ini files, removed at exit, and rewrites the
// data source there to point at its own database file.
class ProcessIniDir {
 public:
  ProcessIniDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrane-odbc-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ProcessIniDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ProcessIniDir(const ProcessIniDir&) = delete;
  ProcessIniDir& operator=(const ProcessIniDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& SharedIniDir() {
  static const ProcessIniDir dir;
  return dir.path();
}

void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

TestDatabase::TestDatabase(Schema schema, int driverThreading)
    : sysIni_("ODBCSYSINI", SharedIniDir().string()),
      userIni_("ODBCINI", (SharedIniDir() / "odbc.ini").string()) {
  WriteFile(IniDir() / "odbcinst.ini",
            "[Ostrane SQLite3]\n"
            "Description = SQLite3 ODBC driver\n"
            "Driver = " + std::string(kDriverLibrary) + "\n" +
                (driverThreading >= 0 ? "Threading = " + std::to_string(driverThreading) + "\n" : ""));
  WriteFile(OdbcIni(),
            "[Ostrane]\n"
            "Description = Ostrane mail database\n"
            "Driver = Ostrane SQLite3\n"
            "Database = " + DatabaseFile().string() + "\n"
            "Timeout = 10000\n"
            "NoCreat = 1\n");

  // Tells the ODBC installer library, which the driver reads its settings through,
  // that the data source changed, so values it cached for an earlier fixture of
  // this process are not used.
  SQLWritePrivateProfileString("Ostrane", "Database", DatabaseFile().c_str(), "odbc.ini");

  std::string script = ReadFile(SourceDir() / "records" / "schema.sql");
  if (schema == Schema::Older) {
    std::size_t marker = script.find(kOlderSchemaMarker);
    if (marker == std::string::npos) throw std::runtime_error("schema.sql lacks its older-schema marker");
    script.erase(marker);
  }
  CDatabase database;
  database.OpenEx("DSN=Ostrane;NoCreat=0", CDatabase::noOdbcDialog);  // the only connect that may create the file
  database.Close();
  RunScript(script);
}

TestDatabase::~TestDatabase() = default;

void TestDatabase::RunScript(const std::string& script) const {
  CDatabase database;
  database.OpenEx("DSN=Ostrane", CDatabase::noOdbcDialog);
  std::istringstream lines(script);
  std::string line;
  std::string statement;
  while (std::getline(lines, line)) {
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
    statement += line + "\n";
    std::size_t last = line.find_last_not_of(" \t\r");
    if (line[last] == ';') {
      database.ExecuteSQL(statement);
      statement.clear();
    }
  }
  if (statement.find_first_not_of(" \t\r\n") != std::string::npos) database.ExecuteSQL(statement);
}

void TestDatabase::SeedFirstInstallation(const FirstInstallation& values) {
  std::filesystem::create_directories(QueueDir());
  std::filesystem::create_directories(MailDir(values.domainName));
  std::string script = ReadFile(SourceDir() / "records" / "seed.sql");
  ReplaceAll(script, "@HOST@", SqlEscape(values.host));
  ReplaceAll(script, "@HOST_IP@", SqlEscape(values.hostIp));
  ReplaceAll(script, "@NAME_SERVER@", SqlEscape(values.nameServer));
  ReplaceAll(script, "@CHECK_QUE@", std::to_string(values.checkQueMinutes));
  ReplaceAll(script, "@QUEUE_DIR@", SqlEscape(QueueDir().string()));
  ReplaceAll(script, "@SMTP_PORT@", std::to_string(values.smtpPort));
  ReplaceAll(script, "@DOMAIN@", SqlEscape(values.domainName));
  ReplaceAll(script, "@DOMAIN_IP@", SqlEscape(values.domainIp));
  ReplaceAll(script, "@DOMAIN_DIR@", SqlEscape(MailDir(values.domainName).string()));
  ReplaceAll(script, "@PASSWORD@", SqlEscape(values.password));
  RunScript(script);
}

const std::filesystem::path& TestDatabase::IniDir() const { return SharedIniDir(); }

std::vector<std::pair<std::string, std::string>> TestDatabase::Environment() const {
  return {{"ODBCSYSINI", IniDir().string()}, {"ODBCINI", OdbcIni().string()}};
}

}  // namespace ostrane::testing
