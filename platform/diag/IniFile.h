#pragma once

// The text files of the registry and the per-user profiles, without Qt:
//   [Section]
//   Name=data
// Section and value names match ASCII case-insensitively and are kept
// literally. Files are replaced by writing the new text aside, syncing it and
// renaming it over the old one, so readers see the old or the new file whole.

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace ostrane::ini {

struct Value {
  std::string name;
  std::string data;  // as stored
};

struct Section {
  std::string name;
  std::vector<Value> values;
};

using Sections = std::vector<Section>;

bool SameName(const std::string& a, const std::string& b);

// A name that survives the file: not empty, no line break; a section name has
// no '[' or ']', a value name no '=' and does not start with '['.
bool ValidSectionName(const std::string& name);
bool ValidValueName(const std::string& name);

// Lines that are neither a section header nor a value of one are dropped.
Sections Parse(std::istream& in);
// The file's sections; none when it is missing or unreadable.
Sections Load(const std::filesystem::path& file);
std::string Format(const Sections& sections);

Section* FindSection(Sections& sections, const std::string& name);
const Section* FindSection(const Sections& sections, const std::string& name);
const Value* FindValue(const Section& section, const std::string& name);
// The section named `name`, appended when missing.
Section& SectionNamed(Sections& sections, const std::string& name);
// Sets (appending when missing) value `name` of `section`.
void SetValue(Section& section, const std::string& name, const std::string& data);

// Writes `text` aside, syncs it and renames it over `file`; on failure the old file stays whole
// and errno tells why.
bool ReplaceFile(const std::filesystem::path& file, const std::string& text);

// Holds an exclusive lock on `file`'s lock file while it lives, so that writers
// take turns between reading the file and renaming the new one over it.
class WriterLock {
 public:
  explicit WriterLock(const std::filesystem::path& file);
  ~WriterLock();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace ostrane::ini
