#pragma once

// A program's per-user profile: one text file, ProfileDir()/<program>.ini, in
// sections of named values (the registry file's format). Names are kept
// literally and match ASCII case-insensitively. Integers are stored in
// decimal, strings with '\\', line feed and carriage return escaped ("\\\\",
// "\\n", "\\r"), raw byte values as hex text. Writes are collected and land
// together in Save(): the file is read again under a lock, the writes applied
// in order, and the result written aside, synced and renamed over the old
// file, so values other writers stored meanwhile stay and a failed write
// leaves the old file whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/diag/IniFile.h"

namespace ostrane {

// ProfileDir()/<program>.ini.
std::filesystem::path ProfileFile(const std::string& program);

class Profile {
 public:
  // Reads `file` (none yet: an empty profile).
  explicit Profile(std::filesystem::path file);

  const std::filesystem::path& File() const { return file_; }

  // Reads see the file as loaded with this profile's unsaved writes applied.
  std::optional<std::string> GetRaw(const std::string& section, const std::string& name) const;
  std::string GetString(const std::string& section, const std::string& name, const std::string& fallback = {}) const;
  // A 32-bit integer (written signed or unsigned); `fallback` when missing or not a number in range.
  int GetInt(const std::string& section, const std::string& name, int fallback) const;
  // A raw value, read as far as its hex pairs are whole; nullopt when missing.
  std::optional<std::vector<std::uint8_t>> GetBinary(const std::string& section, const std::string& name) const;
  bool HasSection(const std::string& section) const;

  // Writes return false (and change nothing) for a name the file cannot hold.
  bool WriteInt(const std::string& section, const std::string& name, int value);
  bool WriteString(const std::string& section, const std::string& name, const std::string& value);
  bool WriteBinary(const std::string& section, const std::string& name, const std::vector<std::uint8_t>& value);
  // Removes every value of `section` but keeps it in its place.
  void EmptySection(const std::string& section);
  void RemoveSection(const std::string& section);

  // Writes the collected changes to the file; false (the file unchanged) when it cannot.
  bool Save();
  bool HasUnsavedChanges() const { return !edits_.empty(); }

  static std::string EscapeString(const std::string& text);
  static std::string UnescapeString(const std::string& text);

 private:
  using Edit = std::function<void(ini::Sections&)>;
  void Apply(Edit edit);

  std::filesystem::path file_;
  ini::Sections sections_;
  std::vector<Edit> edits_;
};

}  // namespace ostrane
