/*
 * Reads an executable's FileVersion string from its version record. It fetches the whole record,
 * takes the first language and code-page pair from the translation table, builds that pair's
 * FileVersion path and copies the text out; any failed step gives kUnknownVersion.
 */
#include "serverhost/ServerVersion.h"

#include "platform/base/Paths.h"
#include "platform/diag/VersionInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ostrane {

std::string ReadFileVersion(const std::filesystem::path& file) {
  std::uint32_t size = GetFileVersionInfoSize(file);
  if (size == 0) return kUnknownVersion;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfo(file, size, block.data())) return kUnknownVersion;

  const void* value = nullptr;
  std::uint32_t length = 0;
  // Fewer than 4 bytes cannot hold the two 16-bit values copied next.
  if (!VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
    return kUnknownVersion;
  }
  std::uint16_t pair[2];
  std::memcpy(pair, value, sizeof pair);

  char subBlock[64];
  // For example, the pair {0x1, 0x2} gives "\StringFileInfo\00010002\FileVersion".
  std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04x%04x\\FileVersion",
                static_cast<unsigned>(pair[0]), static_cast<unsigned>(pair[1]));
  if (!VerQueryValue(block.data(), subBlock, &value, &length) || length == 0) return kUnknownVersion;

  const char* text = static_cast<const char*>(value);
  // strnlen keeps the copy within `length` when the text has no terminator.
  std::string version(text, strnlen(text, length));
  std::replace(version.begin(), version.end(), ',', '.');
  return version;
}

std::string GetServerVersion(const std::string& fileName) {
  return ReadFileVersion(ExecutableDir() / fileName);
}

}  // namespace ostrane
