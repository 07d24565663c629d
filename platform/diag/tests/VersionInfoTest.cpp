/*
 * Checks the version-info reader on ELF files. The built helper program must yield the project
 * version through the size, fetch and query calls. A small hand-built ELF file carrying the same
 * kind of record must read the same way. Any truncated, damaged or random file must give size 0
 * without crashing. MakeSmallElf lays out the small file, Put and Get patch fields at byte
 * offsets, and Exercise writes bytes to a scratch file and runs the whole reader over them.
 */
#include "platform/diag/VersionInfo.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/diag/VersionRecordLayout.h"
#include "platform/diag/tests/DiagTestSupport.h"
#include "testing/TestEnvironment.h"

namespace ostrane {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr char kTranslationPath[] = "\\VarFileInfo\\Translation";
constexpr char kFileVersionPath[] = "\\StringFileInfo\\040904b0\\FileVersion";

// The FileVersion the build writes: the project version in four comma-separated parts.
std::string ExpectedFileVersion() {
  std::vector<std::string> parts;
  // For example, version 1.2 gives 1,2,0,0. Fewer than four dot-separated parts are padded with
  // zeros; more are kept as they are.
  std::stringstream in(OSTRANE_PROJECT_VERSION);
  for (std::string part; std::getline(in, part, '.');) parts.push_back(part);
  while (parts.size() < 4) parts.push_back("0");
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ",") + part;
  return text;
}

// The FileVersion text read from `file` through the three calls, or "" when absent.
std::string ReadFileVersion(const std::filesystem::path& file) {
  std::uint32_t size = GetFileVersionInfoSize(file);
  if (size == 0) return "";
  std::vector<char> block(size);
  if (!GetFileVersionInfo(file, size, block.data())) return "";
  const void* translation = nullptr;
  std::uint32_t length = 0;
  // The translation value is two 16-bit words, language then code page, and only a 4-byte value is
  // used.
  if (!VerQueryValue(block.data(), kTranslationPath, &translation, &length) || length != 4) return "";
  std::uint16_t pair[2];
  std::memcpy(pair, translation, sizeof pair);
  char path[64];
  // For 0x0409 and 0x04b0 this gives kFileVersionPath. The string block is thus chosen by what the
  // file declares, not assumed.
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\FileVersion", pair[0], pair[1]);
  const void* text = nullptr;
  if (!VerQueryValue(block.data(), path, &text, &length)) return "";
  // The reported length counts the terminating NUL, as the built-program test checks, so one is
  // taken off here.
  return std::string(static_cast<const char*>(text), length - 1);
}

Bytes ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  return Bytes(text.begin(), text.end());
}

void WriteBytes(const std::filesystem::path& file, const Bytes& bytes, std::size_t length) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // Only the first `length` bytes are written, which lets one buffer produce every truncation of
  // itself.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
}

template <typename T>
void Put(Bytes& bytes, std::size_t offset, const T& value) {
  // memcpy places the value at any offset, aligned or not.
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <typename T>
T Get(const Bytes& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// A small well-formed ELF file: null section, name table, the version record, and
// one more section after it.
struct SmallElf {
  Bytes bytes;
  std::size_t names = 0;        // offset of the name table
  std::size_t record = 0;       // offset of the record
  std::size_t headers = 0;      // offset of the section header table
  // Section 0 is the null section, 1 the name table, 2 the record, and 3 a section after it.
  static constexpr int kSections = 4, kNameTable = 1, kRecord = 2;
};

SmallElf MakeSmallElf() {
  // The names start at offsets 1, 11 and 28, the sh_name values given below. Offset 0 is the empty
  // name and offset 33 the final terminator.
  static constexpr char kNames[] = "\0.shstrtab\0.ostrane_version\0.text";
  constexpr auto kBlock = version_record::MakeBlock("7,8,9,10", 0x0409, 0x04b0);
  SmallElf elf;
  elf.names = sizeof(Elf64_Ehdr);
  elf.record = elf.names + sizeof kNames;
  // The section header table starts at the next multiple of 8 after the record. With the record at
  // 64 + 34 = 98 and n bytes long, that is (98 + n + 7) / 8 * 8.
  elf.headers = (elf.record + kBlock.size() + 7) / 8 * 8;
  elf.bytes.assign(elf.headers + SmallElf::kSections * sizeof(Elf64_Shdr), 0);

  Elf64_Ehdr header{};
  // Builds a 64-bit little-endian x86-64 executable header with no program headers; e_shstrndx
  // makes section 1 the name table.
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_machine = EM_X86_64;
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_shoff = elf.headers;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = SmallElf::kSections;
  header.e_shstrndx = SmallElf::kNameTable;
  Put(elf.bytes, 0, header);
  std::memcpy(elf.bytes.data() + elf.names, kNames, sizeof kNames);
  std::memcpy(elf.bytes.data() + elf.record, kBlock.data(), kBlock.size());

  auto section = [&](int index, Elf64_Word name, Elf64_Word type, std::size_t offset, std::size_t size) {
    Elf64_Shdr s{};
    s.sh_name = name;
    s.sh_type = type;
    s.sh_offset = offset;
    s.sh_size = size;
    Put(elf.bytes, elf.headers + index * sizeof(Elf64_Shdr), s);
  };
  section(1, 1, SHT_STRTAB, elf.names, sizeof kNames);
  section(2, 11, SHT_PROGBITS, elf.record, kBlock.size());
  // The .text section borrows the first four bytes of the name table, so it has contents inside
  // the file without adding any.
  section(3, 28, SHT_PROGBITS, elf.names, 4);
  return elf;
}

std::size_t SectionField(const SmallElf& elf, int index, std::size_t fieldOffset) {
  // Gives the file offset of one field in the header of section `index`, used to aim damage at
  // that field.
  return elf.headers + index * sizeof(Elf64_Shdr) + fieldOffset;
}

class VersionInfoTest : public ::testing::Test {
 protected:
  std::filesystem::path Scratch() const { return dir_.path() / "file"; }
  // Runs the whole reader over `bytes`; must never crash or read out of bounds.
  std::uint32_t Exercise(const Bytes& bytes, std::size_t length) {
    WriteBytes(Scratch(), bytes, length);
    std::uint32_t size = GetFileVersionInfoSize(Scratch());
    // The fetch and queries run only when a size is reported, so damage that passes the size check
    // still meets the rest of the reader.
    if (size != 0) ReadFileVersion(Scratch());
    return size;
  }
  testing::ScopedTempDir dir_;
};

TEST_F(VersionInfoTest, BuiltProgramCarriesTheProjectVersion) {
  const auto program = testing::Helper();
  EXPECT_EQ(ReadFileVersion(program), ExpectedFileVersion());

  std::uint32_t size = GetFileVersionInfoSize(program);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  // A buffer one byte smaller than the reported size is refused.
  EXPECT_FALSE(GetFileVersionInfo(program, size - 1, block.data()));
  ASSERT_TRUE(GetFileVersionInfo(program, size, block.data()));

  const void* value = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(VerQueryValue(block.data(), kTranslationPath, &value, &length));
  ASSERT_EQ(length, 4u);
  std::uint16_t pair[2];
  std::memcpy(pair, value, sizeof pair);
  EXPECT_EQ(pair[0], 0x0409);
  EXPECT_EQ(pair[1], 0x04b0);

  ASSERT_TRUE(VerQueryValue(block.data(), kFileVersionPath, &value, &length));
  EXPECT_EQ(length, ExpectedFileVersion().size() + 1);
  EXPECT_STREQ(static_cast<const char*>(value), ExpectedFileVersion().c_str());

  // A different code page, a string the block lacks, a four-digit translation and the root path
  // all fail, so only the declared path answers.
  EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\040904e4\\FileVersion", &value, &length));
  EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\040904b0\\ProductVersion", &value, &length));
  EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo\\0409\\FileVersion", &value, &length));
  EXPECT_FALSE(VerQueryValue(block.data(), "\\", &value, &length));
}

TEST_F(VersionInfoTest, FilesWithoutAWholeRecordHaveNoVersion) {
  const Bytes program = ReadBytes(testing::Helper());
  ASSERT_GT(program.size(), 4096u);
  auto elf32 = program;
  // The same program, marked with the 32-bit class, must report no version.
  elf32[EI_CLASS] = ELFCLASS32;

  EXPECT_EQ(GetFileVersionInfoSize("/proc/self/exe"), 0u);   // a program built without a record
  EXPECT_EQ(GetFileVersionInfoSize(dir_.path() / "missing"), 0u);
  EXPECT_EQ(GetFileVersionInfoSize(dir_.path()), 0u);        // a directory
  EXPECT_EQ(Exercise(Bytes(), 0), 0u);
  const Bytes text{'n', 'o', 't', ' ', 'E', 'L', 'F', '\n'};
  EXPECT_EQ(Exercise(text, text.size()), 0u);
  EXPECT_EQ(Exercise(elf32, elf32.size()), 0u);
  EXPECT_EQ(Exercise(program, program.size() - 1), 0u);     // truncated: section headers cut
  EXPECT_EQ(Exercise(program, program.size() / 2), 0u);
  EXPECT_EQ(Exercise(program, 64), 0u);

  char buffer[64];
  EXPECT_FALSE(GetFileVersionInfo(dir_.path() / "missing", sizeof buffer, buffer));
}

TEST_F(VersionInfoTest, SmallElfIsReadLikeABuiltProgram) {
  const SmallElf elf = MakeSmallElf();
  WriteBytes(Scratch(), elf.bytes, elf.bytes.size());
  EXPECT_EQ(ReadFileVersion(Scratch()), "7,8,9,10");
}

TEST_F(VersionInfoTest, EveryTruncationOfAnElfFileIsRejected) {
  const SmallElf elf = MakeSmallElf();
  // Every proper prefix, down to empty, must report no version. The section header table ends the
  // file, so any cut leaves it incomplete.
  for (std::size_t length = 0; length < elf.bytes.size(); ++length) {
    EXPECT_EQ(Exercise(elf.bytes, length), 0u) << "length " << length;
  }
}

TEST_F(VersionInfoTest, DamagedHeadersAreRejected) {
  const SmallElf elf = MakeSmallElf();
  const std::uint64_t size = elf.bytes.size();
  struct Damage {
    const char* what;
    std::size_t offset;
    int width;   // bytes written
    std::uint64_t value;
  };
  const std::size_t shoff = offsetof(Elf64_Ehdr, e_shoff), shnum = offsetof(Elf64_Ehdr, e_shnum);
  const std::size_t shstrndx = offsetof(Elf64_Ehdr, e_shstrndx), shentsize = offsetof(Elf64_Ehdr, e_shentsize);
  const auto names = [&](std::size_t field) { return SectionField(elf, SmallElf::kNameTable, field); };
  const auto record = [&](std::size_t field) { return SectionField(elf, SmallElf::kRecord, field); };
  // Each entry changes one field of an otherwise valid file. The damage covers offsets outside or
  // overlapping the file, offsets that wrap when a size is added, and counts and sizes that
  // disagree. It also covers name indexes that land on the terminator (33) or one byte into the
  // record's name (12), and record headers whose declared size disagrees with their section.
  const Damage table[] = {
      {"magic", 1, 1, 'X'},
      {"big-endian", EI_DATA, 1, ELFDATA2MSB},
      {"section table at 0", shoff, 8, 0},
      {"section table past the end", shoff, 8, size},
      {"section table overlapping the end", shoff, 8, size - 64},
      {"section table offset wrapping", shoff, 8, ~0ull - 63},
      {"section table offset huge", shoff, 8, ~0ull},
      {"no sections", shnum, 2, 0},
      {"too many sections", shnum, 2, 0xfffe},
      {"one section more", shnum, 2, SmallElf::kSections + 1},
      {"section header size 0", shentsize, 2, 0},
      {"section header size 32", shentsize, 2, 32},
      {"name table index out of range", shstrndx, 2, SmallElf::kSections},
      {"name table index extended, none given", shstrndx, 2, SHN_XINDEX},
      {"name table without contents", names(offsetof(Elf64_Shdr, sh_type)), 4, SHT_NOBITS},
      {"name table past the end", names(offsetof(Elf64_Shdr, sh_offset)), 8, size},
      {"name table offset wrapping", names(offsetof(Elf64_Shdr, sh_offset)), 8, ~0ull},
      {"name table size huge", names(offsetof(Elf64_Shdr, sh_size)), 8, ~0ull},
      {"name table empty", names(offsetof(Elf64_Shdr, sh_size)), 8, 0},
      {"name table cut inside the name", names(offsetof(Elf64_Shdr, sh_size)), 8, 20},
      {"record name index huge", record(offsetof(Elf64_Shdr, sh_name)), 4, 0xffffffff},
      {"record name index at the end", record(offsetof(Elf64_Shdr, sh_name)), 4, 33},
      {"record name index off by one", record(offsetof(Elf64_Shdr, sh_name)), 4, 12},
      {"record without contents", record(offsetof(Elf64_Shdr, sh_type)), 4, SHT_NOBITS},
      {"record past the end", record(offsetof(Elf64_Shdr, sh_offset)), 8, size - 8},
      {"record offset wrapping", record(offsetof(Elf64_Shdr, sh_offset)), 8, ~0ull - 4},
      {"record size huge", record(offsetof(Elf64_Shdr, sh_size)), 8, ~0ull},
      {"record size too large for a record", record(offsetof(Elf64_Shdr, sh_size)), 8, 1u << 20},
      {"record shorter than its header", record(offsetof(Elf64_Shdr, sh_size)), 8, 12},
      {"record shorter than its table", record(offsetof(Elf64_Shdr, sh_size)), 8, 30},
      {"record magic", elf.record, 1, 'x'},
      {"record declares no size", elf.record + version_record::kSizeOffset, 4, 0},
      {"record declares only a header", elf.record + version_record::kSizeOffset, 4, 16},
      {"record declares more than its section", elf.record + version_record::kSizeOffset, 4, 1000},
      {"record declares a huge size", elf.record + version_record::kSizeOffset, 4, 0xffffffff},
      {"record table not ended", elf.record + version_record::kHeaderSize + 20, 4, 0x78787878},
  };
  for (const auto& damage : table) {
    Bytes bytes = elf.bytes;
    // The value is written low byte first, to match the little-endian file.
    for (int i = 0; i < damage.width; ++i) bytes[damage.offset + i] = static_cast<unsigned char>(damage.value >> (8 * i));
    EXPECT_EQ(Exercise(bytes, bytes.size()), 0u) << damage.what;
  }
}

TEST_F(VersionInfoTest, RandomDamageNeverCrashesTheReader) {
  const SmallElf elf = MakeSmallElf();
  // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
  std::mt19937_64 random(20240611);
  // Every byte of the small file set to a few telling values.
  for (std::size_t offset = 0; offset < elf.bytes.size(); ++offset) {
    // The values are zero, one, the largest and smallest signed byte, and all ones.
    for (unsigned char value : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
      Bytes bytes = elf.bytes;
      bytes[offset] = value;
      Exercise(bytes, bytes.size());
    }
  }
  // Random bytes, with and without a plausible ELF prefix.
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 64 to 2111 bytes.
    Bytes bytes(64 + random() % 2048);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    // Half the rounds get a valid ELF identity, a quarter also the right section header size, and
    // an eighth also a section table offset inside the file, so some rounds reach past the first
    // checks.
    if (round % 2 == 0) std::copy_n(elf.bytes.begin(), 16, bytes.begin());
    if (round % 4 == 0) Put(bytes, offsetof(Elf64_Ehdr, e_shentsize), static_cast<Elf64_Half>(sizeof(Elf64_Shdr)));
    if (round % 8 == 0) Put(bytes, offsetof(Elf64_Ehdr, e_shoff), static_cast<Elf64_Off>(random() % bytes.size()));
    // Random bytes carry no record, so every round must report 0.
    EXPECT_EQ(Exercise(bytes, bytes.size()), 0u);
  }
  // A real program with its section headers scrambled.
  const Bytes program = ReadBytes(testing::Helper());
  const auto headers = Get<Elf64_Off>(program, offsetof(Elf64_Ehdr, e_shoff));
  ASSERT_LT(headers, program.size());
  for (int round = 0; round < 100; ++round) {
    Bytes bytes = program;
    // Each round overwrites eight bytes between the section header offset and the end of the file.
    // The result is not checked, only that the reader returns.
    for (int flips = 0; flips < 8; ++flips) bytes[headers + random() % (program.size() - headers)] = static_cast<unsigned char>(random());
    Exercise(bytes, bytes.size());
  }
}

}  // namespace
}  // namespace ostrane
