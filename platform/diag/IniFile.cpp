/*
 * Reads and writes the bracketed section text format as a vector of sections, kept in file order,
 * each with its values in order. Parse and Load turn text into Sections, and the Find and Set
 * helpers edit it in memory. Format turns it back into text for ReplaceFile. Writers hold a
 * WriterLock from loading until the replace, so two writers cannot lose each other's changes.
 */
#include "platform/diag/IniFile.h"

#include "platform/base/FileReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace ostrane::ini {
namespace {

// Only ASCII letters fold, so every other byte, UTF-8 included, must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool ValidSectionName(const std::string& name) {
  return !name.empty() && !HasLineBreak(name) && name.find_first_of("[]") == std::string::npos;
}

bool ValidValueName(const std::string& name) {
  return !name.empty() && !HasLineBreak(name) && name.find('=') == std::string::npos && name.front() != '[';
}

Sections Parse(std::istream& in) {
  Sections sections;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Any line opened by '[' and closed by ']' is a header, even "[x=y]", which is why a value
    // name may not start with '['; "[]" gives a section with an empty name.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    auto equals = line.find('=');
    // The name ends at the first '=', so data may itself hold '='.
    if (sections.empty() || equals == std::string::npos || equals == 0) continue;  // not ours: dropped
    sections.back().values.push_back({line.substr(0, equals), line.substr(equals + 1)});
  }
  return sections;
}

Sections Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return Parse(in);
}

std::string Format(const Sections& sections) {
  std::ostringstream out;
  for (const auto& section : sections) {
    out << '[' << section.name << "]\n";
    for (const auto& value : section.values) out << value.name << '=' << value.data << '\n';
    // Parse drops this blank line again, so Format and Parse round-trip.
    out << '\n';
  }
  return out.str();
}

// Sections that appear twice in the file stay as separate entries, and this returns the first.
Section* FindSection(Sections& sections, const std::string& name) {
  auto s = std::find_if(sections.begin(), sections.end(), [&](const Section& x) { return SameName(x.name, name); });
  return s != sections.end() ? &*s : nullptr;
}

const Section* FindSection(const Sections& sections, const std::string& name) {
  return FindSection(const_cast<Sections&>(sections), name);
}

const Value* FindValue(const Section& section, const std::string& name) {
  for (const auto& v : section.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

Section& SectionNamed(Sections& sections, const std::string& name) {
  if (Section* s = FindSection(sections, name)) return *s;
  // emplace_back may reallocate, which invalidates any Section pointer or reference into
  // `sections` taken earlier.
  return sections.emplace_back(Section{name, {}});
}

void SetValue(Section& section, const std::string& name, const std::string& data) {
  if (auto* v = const_cast<Value*>(FindValue(section, name))) {
    v->data = data;
    return;
  }
  section.values.push_back({name, data});
}

bool ReplaceFile(const std::filesystem::path& file, const std::string& text) {
  // The reason of a failure stays in errno for the caller.
  const std::error_code error = ReplaceFileContent(file, text, 0644);
  if (error) errno = error.value();
  return !error;
}

WriterLock::WriterLock(const std::filesystem::path& file) {
  // The lock is on a separate file because the data file is replaced by rename, and a lock on the
  // old inode would not stop a writer that opens the new file.
  auto lockPath = file;
  lockPath += ".lock";
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  // Closing the descriptor in the destructor releases the lock.
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

WriterLock::~WriterLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace ostrane::ini
