#include "records/OdbcEnvironment.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include "records/OdbcDiagnostics.h"

namespace ostrane {
namespace {

// SQLite keeps memory statistics under one process-wide mutex that every
// allocation takes; with many session threads preparing statements at once that
// mutex becomes the hottest lock of the server. The statistics are never read,
// so they are switched off before the driver initialises the library (the
// driver and this process share the one loaded libsqlite3).
void DisableSqliteMemoryStatistics() {
  constexpr int kConfigMemStatus = 9;  // SQLITE_CONFIG_MEMSTATUS
  void* library = dlopen("libsqlite3.so.0", RTLD_NOW);
  if (library == nullptr) return;
  using ConfigFunction = int (*)(int, ...);
  if (auto config = reinterpret_cast<ConfigFunction>(dlsym(library, "sqlite3_config"))) {
    config(kConfigMemStatus, 0);  // fails harmlessly once the library is initialised
  }
  // The handle stays open: the driver uses the same library for the process's life.
}

class Environment {
 public:
  Environment() {
    // The SQLite driver loads the ODBC installer library at every connect and
    // unloads it at every disconnect; each unload loses the memory that library
    // allocated (about 4 kB per connection, measured). Holding it loaded for the
    // life of the process keeps memory flat. Absent library: nothing to hold.
    static void* const installerLibrary = dlopen("libodbcinst.so.2", RTLD_NOW);
    (void)installerLibrary;
    DisableSqliteMemoryStatistics();
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_henv);
    if (!SQL_SUCCEEDED(rc)) CheckOdbc(rc, SQL_HANDLE_ENV, SQL_NULL_HENV);
    rc = SQLSetEnvAttr(m_henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    CheckOdbc(rc, SQL_HANDLE_ENV, m_henv);
  }
  ~Environment() { SQLFreeHandle(SQL_HANDLE_ENV, m_henv); }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  SQLHENV handle() const { return m_henv; }

 private:
  SQLHENV m_henv = SQL_NULL_HENV;
};

}  // namespace

void* OdbcEnvironment() {
  static Environment environment;
  return environment.handle();
}

}  // namespace ostrane
