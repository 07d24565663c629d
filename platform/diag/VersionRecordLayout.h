#pragma once

// Layout of the version record that the build writes into every deliverable
// and that the version reader copies out as its block. All numbers are
// little-endian.
//
//   offset 0   8 bytes  magic "OSTVREC1"
//   offset 8   4 bytes  size of the whole block in bytes
//   offset 12  2 bytes  language  (the Translation pair starts here)
//   offset 14  2 bytes  code page
//   offset 16  string table: "name\0value\0" pairs, ended by an empty name "\0"
//
// The record sits alone in the ELF section kSectionName.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrane::version_record {

inline constexpr char kSectionName[] = ".ostrane_version";
inline constexpr std::array<char, 8> kMagic = {'O', 'S', 'T', 'V', 'R', 'E', 'C', '1'};
inline constexpr std::size_t kSizeOffset = 8;
inline constexpr std::size_t kTranslationOffset = 12;
inline constexpr std::size_t kHeaderSize = 16;
// Anything larger is not a record of ours.
inline constexpr std::uint32_t kMaxBlockSize = 64 * 1024;

inline constexpr char kFileVersionName[] = "FileVersion";

template <std::size_t N>
constexpr std::size_t BlockSizeFor() {
  return kHeaderSize + sizeof(kFileVersionName) + N + 1;
}

// The record for one FileVersion text (a string literal, e.g. "1,0,0,0").
template <std::size_t N>
constexpr std::array<unsigned char, BlockSizeFor<N>()> MakeBlock(const char (&fileVersion)[N],
                                                                  std::uint16_t language,
                                                                  std::uint16_t codePage) {
  std::array<unsigned char, BlockSizeFor<N>()> block{};
  std::size_t at = 0;
  for (char c : kMagic) block[at++] = static_cast<unsigned char>(c);
  constexpr auto size = static_cast<std::uint32_t>(BlockSizeFor<N>());
  for (int shift = 0; shift < 32; shift += 8) block[at++] = static_cast<unsigned char>(size >> shift);
  block[at++] = static_cast<unsigned char>(language);
  block[at++] = static_cast<unsigned char>(language >> 8);
  block[at++] = static_cast<unsigned char>(codePage);
  block[at++] = static_cast<unsigned char>(codePage >> 8);
  for (char c : kFileVersionName) block[at++] = static_cast<unsigned char>(c);   // with its NUL
  for (std::size_t i = 0; i < N; ++i) block[at++] = static_cast<unsigned char>(fileVersion[i]);
  block[at++] = 0;   // the empty name that ends the table
  return block;
}

}  // namespace ostrane::version_record
