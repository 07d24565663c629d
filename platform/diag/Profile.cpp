/*
 * Keeps one program's profile in memory and queues its writes as edits. Each write is applied to
 * the loaded sections at once, so reads see it, and is also stored. Save takes the writer lock,
 * reloads the file, replays the stored edits in order on that fresh copy and replaces the file.
 * Changes that others saved since loading therefore survive. The Get and Write pairs convert
 * values to and from their stored text: escaped strings, decimal integers and upper-case hex
 * bytes.
 */
#include "platform/diag/Profile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/base/Paths.h"

namespace ostrane {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::filesystem::path ProfileFile(const std::string& program) { return ProfileDir() / (program + ".ini"); }

Profile::Profile(std::filesystem::path file) : file_(std::move(file)), sections_(ini::Load(file_)) {}

std::optional<std::string> Profile::GetRaw(const std::string& section, const std::string& name) const {
  const ini::Section* s = ini::FindSection(sections_, section);
  const ini::Value* v = s ? ini::FindValue(*s, name) : nullptr;
  if (!v) return std::nullopt;
  return v->data;
}

std::string Profile::GetString(const std::string& section, const std::string& name,
                               const std::string& fallback) const {
  auto raw = GetRaw(section, name);
  return raw ? UnescapeString(*raw) : fallback;
}

int Profile::GetInt(const std::string& section, const std::string& name, int fallback) const {
  auto raw = GetRaw(section, name);
  if (!raw || raw->empty()) return fallback;
  long long number = 0;
  const char* last = raw->data() + raw->size();
  // from_chars rejects a leading '+' or blank, and the end check rejects trailing text, so " 5",
  // "+5" and "5x" all give the fallback.
  auto [end, error] = std::from_chars(raw->data(), last, number, 10);
  if (error != std::errc() || end != last) return fallback;
  // Bit sets above 0x7FFFFFFF may have been written unsigned: they keep their bits.
  if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::uint32_t>::max())
    return fallback;
  // Example: "4294967295" is in range, becomes 0xFFFFFFFF and reads as -1, the same as "-1", so a
  // value written either way keeps its bits.
  return static_cast<int>(static_cast<std::uint32_t>(number));
}

std::optional<std::vector<std::uint8_t>> Profile::GetBinary(const std::string& section,
                                                            const std::string& name) const {
  auto raw = GetRaw(section, name);
  if (!raw) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  // Pairs are read from the start. An odd last digit is ignored, and the first pair with a non-hex
  // digit ends the read: "0AFG12" gives {0x0A}, and "ABC" gives {0xAB}.
  for (std::size_t i = 0; i + 1 < raw->size(); i += 2) {
    const int high = HexDigit((*raw)[i]);
    const int low = HexDigit((*raw)[i + 1]);
    if (high < 0 || low < 0) break;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

bool Profile::HasSection(const std::string& section) const {
  return ini::FindSection(sections_, section) != nullptr;
}

void Profile::Apply(Edit edit) {
  // Save runs the edit again long after the caller's arguments are gone, so the Write methods
  // capture copies, not references.
  edit(sections_);
  edits_.push_back(std::move(edit));
}

bool Profile::WriteString(const std::string& section, const std::string& name, const std::string& value) {
  if (!ini::ValidSectionName(section) || !ini::ValidValueName(name)) return false;
  Apply([section, name, data = EscapeString(value)](ini::Sections& sections) {
    ini::SetValue(ini::SectionNamed(sections, section), name, data);
  });
  return true;
}

bool Profile::WriteInt(const std::string& section, const std::string& name, int value) {
  if (!ini::ValidSectionName(section) || !ini::ValidValueName(name)) return false;
  Apply([section, name, data = std::to_string(value)](ini::Sections& sections) {
    ini::SetValue(ini::SectionNamed(sections, section), name, data);
  });
  return true;
}

bool Profile::WriteBinary(const std::string& section, const std::string& name,
                          const std::vector<std::uint8_t>& value) {
  if (!ini::ValidSectionName(section) || !ini::ValidValueName(name)) return false;
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(value.size() * 2);
  for (std::uint8_t byte : value) {
    // High nibble first: 0x3C becomes "3C".
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  Apply([section, name, data = std::move(hex)](ini::Sections& sections) {
    ini::SetValue(ini::SectionNamed(sections, section), name, data);
  });
  return true;
}

void Profile::EmptySection(const std::string& section) {
  Apply([section](ini::Sections& sections) {
    if (ini::Section* s = ini::FindSection(sections, section)) s->values.clear();
  });
}

void Profile::RemoveSection(const std::string& section) {
  Apply([section](ini::Sections& sections) {
    std::erase_if(sections, [&](const ini::Section& s) { return ini::SameName(s.name, section); });
  });
}

bool Profile::Save() {
  if (edits_.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  ini::WriterLock lock(file_);
  if (!lock.Held()) return false;
  // Reloading under the lock, instead of writing sections_, keeps values that other writers saved
  // after this profile was loaded.
  ini::Sections current = ini::Load(file_);
  for (const Edit& edit : edits_) edit(current);
  // On failure, edits_ and sections_ stay as they were, so a later Save retries the same edits.
  if (!ini::ReplaceFile(file_, ini::Format(current))) return false;
  sections_ = std::move(current);
  edits_.clear();
  return true;
}

// A raw line break would end the value's line in the file. Escaping the backslash itself keeps a
// literal backslash-n in the text apart from an escaped line feed.
std::string Profile::EscapeString(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string Profile::UnescapeString(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    // Example: the stored text a\nb turns into a line break between a and b, while a\tb stays as
    // written, backslash included.
    const char next = text[++i];
    if (next == 'n') out.push_back('\n');
    else if (next == 'r') out.push_back('\r');
    else if (next == '\\') out.push_back('\\');
    else out += {'\\', next};  // not one of ours: kept as written
  }
  return out;
}

}  // namespace ostrane
