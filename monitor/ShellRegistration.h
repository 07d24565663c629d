#pragma once

// Makes ".tolm" files open in the monitor from the desktop: a desktop entry
// that starts this program with the file, and a shared-mime-info package that
// names the file type, both under the user's data directory. Files are
// written aside and renamed, and only when their content changes; after a
// change the MIME database is rebuilt by a detached update-mime-database.

#include <filesystem>
#include <optional>
#include <string>

namespace ostrane::monitor {

// $XDG_DATA_HOME, else ~/.local/share; nothing when neither is known.
std::optional<std::filesystem::path> UserDataHome();

// The desktop entry's text for `executable`; nothing when its path cannot be
// written in an entry (a line break in it).
std::optional<std::string> DesktopEntryText(const std::filesystem::path& executable);
std::string MimePackageText();

std::filesystem::path DesktopEntryFile(const std::filesystem::path& dataHome);
std::filesystem::path MimePackageFile(const std::filesystem::path& dataHome);

struct ShellRegistrationResult {
  bool changed = false;  // a file was written
  bool failed = false;   // a file could not be written
};

// Writes the desktop entry and the MIME package under `dataHome` where they
// differ from what is there; starts the MIME database update after a change
// when `updateDatabase`.
ShellRegistrationResult RegisterShellFileTypes(const std::filesystem::path& dataHome,
                                               const std::filesystem::path& executable, bool updateDatabase);

}  // namespace ostrane::monitor
