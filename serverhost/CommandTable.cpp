#include "serverhost/CommandTable.h"

#include <cstring>

namespace ostrane {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int CompareCommandName(char* key, const char* entryName) {
  for (char* p = key; *p != '\0'; ++p) *p = LowerAscii(*p);
  return std::strcmp(key, entryName);
}

int CompareCommandWord(std::string_view word, const char* entryName) {
  // One byte more than a name holds: a longer word keeps a character past the
  // longest name and so compares greater than any name it begins with.
  char key[kCommandNameSize + 1] = {};
  std::size_t length = std::min(word.size(), kCommandNameSize);
  std::memcpy(key, word.data(), length);
  // An embedded NUL would end the word early and let "data\0x" match "data".
  if (std::memchr(word.data(), '\0', length) != nullptr) return 1;
  return CompareCommandName(key, entryName);
}

}  // namespace ostrane
