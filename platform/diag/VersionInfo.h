#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ostrane {

// The version record carried by every deliverable (see VersionRecord.cmake):
// GetFileVersionInfoSize finds it in an executable file, GetFileVersionInfo
// copies it out into a block, VerQueryValue looks values up in that block:
//   "\\VarFileInfo\\Translation"              -> 4 bytes: language, code page (two 16-bit words)
//   "\\StringFileInfo\\%04x%04x\\FileVersion"  -> NUL-terminated text (length counts the NUL)
// The FileVersion text has comma-separated parts, e.g. "1,0,0,0".

// Size of the block for `file`; 0 when the file is missing, not a 64-bit ELF
// file, damaged, or carries no record.
std::uint32_t GetFileVersionInfoSize(const std::filesystem::path& file);

// Copies the block into `data` (which holds `size` bytes). False when the file
// has no valid record or `size` is too small.
bool GetFileVersionInfo(const std::filesystem::path& file, std::uint32_t size, void* data);

// Finds `subBlock` in a block filled by GetFileVersionInfo. On success points
// `*value` into the block and sets `*length` (bytes for Translation,
// characters including the NUL for strings).
bool VerQueryValue(const void* block, const std::string& subBlock, const void** value,
                   std::uint32_t* length);

}  // namespace ostrane
