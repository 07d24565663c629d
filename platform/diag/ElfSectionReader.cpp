#include "platform/diag/ElfSectionReader.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/diag/UniqueFd.h"

namespace ostrane {
namespace {

// Section names longer than this are not the one we look for anyway.
constexpr std::size_t kMaxNameLength = 255;

class ElfFile {
 public:
  explicit ElfFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ && ::fstat(fd_.Get(), &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
  }

  // True when [offset, offset + length) lies inside the file.
  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  bool Read(std::uint64_t offset, void* out, std::size_t length) const {
    if (!Holds(offset, length)) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < length) {
      ssize_t n = ::pread(fd_.Get(), bytes + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool ReadSectionHeader(const Elf64_Ehdr& header, std::uint64_t index, Elf64_Shdr& out) const {
    if (index >= sectionCount_) return false;
    return Read(header.e_shoff + index * sizeof(Elf64_Shdr), &out, sizeof out);
  }

  // Checks the ELF header and the extent of the section header table; fills
  // the section count and the index of the section-name table.
  bool ReadHeader(Elf64_Ehdr& header) {
    if (!Read(0, &header, sizeof header)) return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shoff == 0) {
      return false;
    }
    // Section 0 holds the real count and name-table index when they do not fit the header.
    sectionCount_ = 1;
    Elf64_Shdr first{};
    if (!ReadSectionHeader(header, 0, first)) return false;
    sectionCount_ = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    nameTableIndex_ = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    if (sectionCount_ == 0 || sectionCount_ > size_ / sizeof(Elf64_Shdr) ||
        !Holds(header.e_shoff, sectionCount_ * sizeof(Elf64_Shdr))) {
      return false;
    }
    return nameTableIndex_ < sectionCount_;
  }

  // The section's bytes when they lie in the file.
  bool HasContents(const Elf64_Shdr& section) const {
    return section.sh_type != SHT_NOBITS && Holds(section.sh_offset, section.sh_size);
  }

  std::uint64_t SectionCount() const { return sectionCount_; }
  std::uint64_t NameTableIndex() const { return nameTableIndex_; }

 private:
  UniqueFd fd_;
  std::uint64_t size_ = 0;
  std::uint64_t sectionCount_ = 0;
  std::uint64_t nameTableIndex_ = 0;
};

}  // namespace

std::optional<std::vector<unsigned char>> ReadElfSection(const std::filesystem::path& path,
                                                         std::string_view name,
                                                         std::size_t maxSize) {
  if (name.size() > kMaxNameLength) return std::nullopt;
  ElfFile file(path);
  Elf64_Ehdr header{};
  if (!file.ReadHeader(header)) return std::nullopt;
  Elf64_Shdr names{};
  if (!file.ReadSectionHeader(header, file.NameTableIndex(), names) || !file.HasContents(names)) {
    return std::nullopt;
  }

  // Compare the wanted name, with its NUL, against the name table at each sh_name.
  const std::size_t wanted = name.size() + 1;
  std::vector<char> candidate(wanted);
  for (std::uint64_t i = 0; i < file.SectionCount(); ++i) {
    Elf64_Shdr section{};
    if (!file.ReadSectionHeader(header, i, section)) return std::nullopt;
    if (section.sh_name >= names.sh_size || wanted > names.sh_size - section.sh_name) continue;
    if (!file.Read(names.sh_offset + section.sh_name, candidate.data(), wanted)) continue;
    if (candidate.back() != '\0' || std::string_view(candidate.data(), name.size()) != name) continue;
    if (!file.HasContents(section) || section.sh_size > maxSize) return std::nullopt;
    std::vector<unsigned char> contents(static_cast<std::size_t>(section.sh_size));
    if (!file.Read(section.sh_offset, contents.data(), contents.size())) return std::nullopt;
    return contents;
  }
  return std::nullopt;
}

}  // namespace ostrane
