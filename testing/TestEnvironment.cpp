/*
 * Provides scoped helpers: a temporary directory removed with its contents on destruction,
 * environment variables put back to their earlier value or unset, and a run environment that
 * points the suite's run, config and XDG variables into subdirectories of its own temporary
 * directory. The directory functions fall back to values fixed at build time.
 */
#include "testing/TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace ostrane::testing {

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ostrane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  // previous_ stays empty when the variable was unset, so the destructor unsets it instead of
  // leaving an empty value.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// These initialisers read temp_.path(), so temp_ has to be constructed before these members.
IsolatedRunEnvironment::IsolatedRunEnvironment()
    : run_("OSTRANE_RUN_DIR", (temp_.path() / "run").string()),
      config_("OSTRANE_CONFIG_DIR", (temp_.path() / "etc").string()),
      xdg_("XDG_CONFIG_HOME", (temp_.path() / "xdg").string()),
      xdgData_("XDG_DATA_HOME", (temp_.path() / "share").string()) {
  std::filesystem::create_directories(temp_.path() / "run");
  std::filesystem::create_directories(temp_.path() / "etc");
  std::filesystem::create_directories(temp_.path() / "xdg");
  std::filesystem::create_directories(temp_.path() / "share");
}

std::filesystem::path BinDir() {
  const char* dir = std::getenv("OSTRANE_BIN_DIR");
  // A variable that is set but empty falls back to the built-in default as well.
  if (dir != nullptr && *dir != '\0') return dir;
  return OSTRANE_DEFAULT_BIN_DIR;
}

std::filesystem::path TestBinDir() { return OSTRANE_TEST_BIN_DIR; }

std::filesystem::path SourceDir() { return OSTRANE_SOURCE_DIR; }

}  // namespace ostrane::testing
