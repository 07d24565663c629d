/*
 * Reads a version record from a named section of an ELF file and answers lookups in it, in the
 * manner of a version-resource API. ReadRecord pulls the section out, checks the magic, cuts the
 * bytes to the size the header declares, and walks the string table once so that a table which
 * never ends inside the block is rejected. GetFileVersionInfoSize and GetFileVersionInfo each call
 * ReadRecord separately, so the file is read twice and the copy is checked against the caller's
 * size. VerQueryValue works only on the copied block: it splits the sub-block path and checks the
 * translation against the header before it searches the string table.
 */
#include "platform/diag/VersionInfo.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/diag/ElfSectionReader.h"
#include "platform/diag/VersionRecordLayout.h"

namespace ostrane {
namespace {

namespace layout = version_record;

// Assembles the value byte by byte, so neither host byte order nor alignment matters; bytes 28 00
// 00 00 give 40.
std::uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t ReadLe16(const unsigned char* p) {
  // Both bytes are promoted to int before the shift, so the high byte is not lost before the cast
  // back to 16 bits.
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Compares with ASCII-only case folding: "Translation" matches "TRANSLATION", while bytes outside
// A–Z must be equal.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Calls visit(name, value, valueLength) for each string of the table in
// [begin, end) until it returns true; false when the table is malformed
// (a string without its NUL inside the block).
template <typename Visit>
bool WalkStrings(const unsigned char* begin, const unsigned char* end, Visit visit) {
  const char* at = reinterpret_cast<const char*>(begin);
  const char* stop = reinterpret_cast<const char*>(end);
  for (;;) {
    if (at >= stop) return false;
    std::size_t nameLength = ::strnlen(at, static_cast<std::size_t>(stop - at));
    // No NUL before stop means the name runs off the block, so the table is malformed.
    if (nameLength == static_cast<std::size_t>(stop - at)) return false;
    // An empty name is the terminator, so a table that reaches it is well formed even if bytes
    // follow it.
    if (nameLength == 0) return true;   // end of table
    const char* value = at + nameLength + 1;
    if (value >= stop) return false;
    std::size_t valueLength = ::strnlen(value, static_cast<std::size_t>(stop - value));
    if (valueLength == static_cast<std::size_t>(stop - value)) return false;
    if (visit(std::string_view(at, nameLength), value, valueLength)) return true;
    // Skips past the value's NUL; the check at the top of the loop catches a table that ends here
    // without its terminator.
    at = value + valueLength + 1;
  }
}

// The record of `file`, cut to its declared size, when it is well formed.
std::optional<std::vector<unsigned char>> ReadRecord(const std::filesystem::path& file) {
  // The section read is capped at kMaxBlockSize, so a larger section is never taken as a record.
  auto record = ReadElfSection(file, layout::kSectionName, layout::kMaxBlockSize);
  if (!record || record->size() < layout::kHeaderSize ||
      std::memcmp(record->data(), layout::kMagic.data(), layout::kMagic.size()) != 0) {
    return std::nullopt;
  }
  // The declared size must cover more than the header and fit in the section. For a 40-byte
  // section that declares 30, the record is cut to 30 bytes and its strings are walked in bytes
  // [16, 30).
  std::uint32_t declared = ReadLe32(record->data() + layout::kSizeOffset);
  if (declared <= layout::kHeaderSize || declared > record->size()) return std::nullopt;
  record->resize(declared);
  // The visitor never stops the walk, so this only proves that the table reaches its empty-name
  // terminator inside the declared size.
  bool wellFormed = WalkStrings(record->data() + layout::kHeaderSize, record->data() + declared,
                                [](std::string_view, const char*, std::size_t) { return false; });
  if (!wellFormed) return std::nullopt;
  return record;
}

// Splits "\A\B\C" into its parts; empty parts (doubled or leading separators) are skipped.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  // "\\StringFileInfo\\123400ab\\FileVersion" gives three parts; "\\\\A" gives one part, "A".
  while (!path.empty()) {
    auto separator = path.find('\\');
    auto part = path.substr(0, separator);
    if (!part.empty()) parts.push_back(part);
    if (separator == std::string_view::npos) break;
    path.remove_prefix(separator + 1);
  }
  return parts;
}

std::optional<std::uint32_t> ParseTranslation(std::string_view text) {
  // Requires exactly eight hex digits, all consumed: "123400ab" gives 0x123400AB, and "1234" or
  // "123400ax" give nullopt.
  if (text.size() != 8) return std::nullopt;
  std::uint32_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

std::uint32_t GetFileVersionInfoSize(const std::filesystem::path& file) {
  auto record = ReadRecord(file);
  return record ? static_cast<std::uint32_t>(record->size()) : 0;
}

bool GetFileVersionInfo(const std::filesystem::path& file, std::uint32_t size, void* data) {
  if (data == nullptr) return false;
  auto record = ReadRecord(file);
  if (!record || record->size() > size) return false;
  std::memcpy(data, record->data(), record->size());
  return true;
}

bool VerQueryValue(const void* block, const std::string& subBlock, const void** value,
                   std::uint32_t* length) {
  if (block == nullptr || value == nullptr || length == nullptr) return false;
  const auto* bytes = static_cast<const unsigned char*>(block);
  // Only the block's own header bounds the lookup: the declared size, capped at kMaxBlockSize,
  // limits how far the string table is walked.
  if (std::memcmp(bytes, layout::kMagic.data(), layout::kMagic.size()) != 0) return false;
  const std::uint32_t size = ReadLe32(bytes + layout::kSizeOffset);
  if (size <= layout::kHeaderSize || size > layout::kMaxBlockSize) return false;

  const auto parts = SplitPath(subBlock);
  // Translation is answered straight from the header: *value points at the language word, followed
  // by the code page.
  if (parts.size() == 2 && SameText(parts[0], "VarFileInfo") && SameText(parts[1], "Translation")) {
    *value = bytes + layout::kTranslationOffset;
    *length = 4;
    return true;
  }
  if (parts.size() != 3 || !SameText(parts[0], "StringFileInfo")) return false;
  const auto translation = ParseTranslation(parts[1]);
  // The language goes in the high half and the code page in the low half, matching the "%04x%04x"
  // order of the path. Language 0x1234 with code page 0x00AB expects "123400ab".
  const std::uint32_t ours = static_cast<std::uint32_t>(ReadLe16(bytes + layout::kTranslationOffset)) << 16 |
                             ReadLe16(bytes + layout::kTranslationOffset + 2);
  if (!translation || *translation != ours) return false;

  bool found = false;
  WalkStrings(bytes + layout::kHeaderSize, bytes + size,
              [&](std::string_view name, const char* text, std::size_t textLength) {
                // Names match without regard to ASCII case; the walk stops at the first match.
                if (!SameText(name, parts[2])) return false;
                *value = text;
                *length = static_cast<std::uint32_t>(textLength + 1);
                found = true;
                return true;
              });
  return found;
}

}  // namespace ostrane
