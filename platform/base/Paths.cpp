/*
 * Resolves the program's run, config, profile and executable directories, each from an environment
 * variable or /proc with a fixed fallback, and turns object names into forms safe as file names.
 */
#include "platform/base/Paths.h"

#include <cstdlib>
#include <unistd.h>

namespace ostrane {
namespace {

// Unset and empty are treated alike: OSTRANE_RUN_DIR="" still gives /run/ostrane.
std::filesystem::path FromEnv(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && *value != '\0') return value;
  return fallback;
}

}  // namespace

std::filesystem::path RunDir() { return FromEnv("OSTRANE_RUN_DIR", "/run/ostrane"); }

std::filesystem::path ConfigDir() { return FromEnv("OSTRANE_CONFIG_DIR", "/etc/ostrane"); }

std::filesystem::path ProfileDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') return std::filesystem::path(xdg) / "ostrane";
  const char* home = std::getenv("HOME");
  // With neither XDG_CONFIG_HOME nor HOME set, this is /tmp/.config/ostrane.
  return std::filesystem::path(home != nullptr ? home : "/tmp") / ".config" / "ostrane";
}

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the working directory is returned instead.
  if (ec) return std::filesystem::current_path();
  return self.parent_path();
}

void EnsureDirectory(const std::filesystem::path& dir) { std::filesystem::create_directories(dir); }

std::string SafeObjectName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  // Each byte is judged alone, so a two-byte UTF-8 "é" becomes "__".
  for (unsigned char c : name) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_';
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  return out;
}

}  // namespace ostrane
