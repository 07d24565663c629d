#pragma once

#include <filesystem>
#include <string>

namespace ostrane {

// Directory of volatile named objects: window endpoints, lock files, service
// status and control endpoints, debug-channel names. OSTRANE_RUN_DIR moves it.
std::filesystem::path RunDir();

// Directory of the machine-wide settings (the registry file). OSTRANE_CONFIG_DIR moves it.
std::filesystem::path ConfigDir();

// Directory of per-user profiles: $XDG_CONFIG_HOME/ostrane, else ~/.config/ostrane.
std::filesystem::path ProfileDir();

// Directory holding the running executable; siblings are started from here.
std::filesystem::path ExecutableDir();

// Creates the directory (and parents) if missing; throws std::filesystem_error on failure.
void EnsureDirectory(const std::filesystem::path& dir);

// A file-system-safe form of an object name ("Corvane Server" -> "Corvane_Server"):
// letters, digits, '-', '.' and '_' are kept, everything else becomes '_'.
std::string SafeObjectName(const std::string& name);

}  // namespace ostrane
