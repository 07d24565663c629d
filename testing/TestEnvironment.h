#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ostrane::testing {

// A fresh directory under $TMPDIR removed with everything in it at destruction.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for the scope and restores the previous value.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Points the run directory, configuration directory, profile directory and
// per-user data directory (XDG_DATA_HOME: desktop entries, MIME packages) at
// subdirectories of one private temporary directory for the scope.
class IsolatedRunEnvironment {
 public:
  IsolatedRunEnvironment();
  const std::filesystem::path& root() const { return temp_.path(); }
  std::filesystem::path RunDir() const { return temp_.path() / "run"; }
  std::filesystem::path ConfigDir() const { return temp_.path() / "etc"; }
  std::filesystem::path DataHome() const { return temp_.path() / "share"; }

 private:
  ScopedTempDir temp_;
  ScopedEnv run_;
  ScopedEnv config_;
  ScopedEnv xdg_;
  ScopedEnv xdgData_;
};

// Directory of the built deliverables: $OSTRANE_BIN_DIR, else the build's bin/.
std::filesystem::path BinDir();
// Directory of the test executables and test helper programs.
std::filesystem::path TestBinDir();
// The source tree's root.
std::filesystem::path SourceDir();

}  // namespace ostrane::testing
