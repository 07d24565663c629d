#pragma once

// Protocol command tables: a sorted array of entries, each a lower-case command
// word of at most 11 characters (12 bytes, NUL-padded) and the session's handler
// for it. A command word is looked up by binary search after lower-casing it, so
// "DATA", "Data" and "data" find the same entry, while a prefix of a word or a
// word with extra letters finds nothing.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace ostrane {

inline constexpr std::size_t kCommandNameSize = 12;

template <class Session>
struct CommandEntry {
  char name[kCommandNameSize];  // lower-case, NUL-terminated, NUL-padded
  void (Session::*handler)();   // called with the session as its object
};

// Compares a command word (lower-cased in place) with an entry's name in plain
// byte order: negative, 0 or positive. `key` must be NUL-terminated.
int CompareCommandName(char* key, const char* entryName);

// The same comparison without changing the key: the key is lower-cased into a
// local copy first. Words longer than an entry name can hold compare greater
// than every name they begin with, so they never match.
int CompareCommandWord(std::string_view word, const char* entryName);

// True when the names are unique, lower-case, fit their field and are sorted in
// byte order (what the binary search needs). Use it in a static_assert. Handlers
// are not checked here: comparing a member pointer defined in another file is
// not a constant expression under the null-pointer sanitizer.
template <class Session, std::size_t N>
constexpr bool IsValidCommandTable(const std::array<CommandEntry<Session>, N>& table) {
  auto less = [](const char* a, const char* b) {
    for (std::size_t i = 0; i < kCommandNameSize; ++i) {
      auto ca = static_cast<unsigned char>(a[i]);
      auto cb = static_cast<unsigned char>(b[i]);
      if (ca != cb) return ca < cb;
      if (ca == 0) return false;
    }
    return false;
  };
  for (std::size_t i = 0; i < N; ++i) {
    const char* name = table[i].name;
    if (name[0] == '\0' || name[kCommandNameSize - 1] != '\0') return false;
    for (std::size_t k = 0; name[k] != '\0'; ++k) {
      if (name[k] >= 'A' && name[k] <= 'Z') return false;
    }
    if (i > 0 && !less(table[i - 1].name, name)) return false;
  }
  return true;
}

// The entry whose name equals `word` regardless of ASCII case, or nullptr.
template <class Session>
const CommandEntry<Session>* LookupCommand(std::span<const CommandEntry<Session>> table,
                                           std::string_view word) {
  auto it = std::lower_bound(table.begin(), table.end(), word,
                             [](const CommandEntry<Session>& entry, std::string_view key) {
                               return CompareCommandWord(key, entry.name) > 0;
                             });
  if (it == table.end() || CompareCommandWord(word, it->name) != 0) return nullptr;
  return &*it;
}

template <class Session, std::size_t N>
const CommandEntry<Session>* LookupCommand(const std::array<CommandEntry<Session>, N>& table,
                                           std::string_view word) {
  return LookupCommand(std::span<const CommandEntry<Session>>(table), word);
}

}  // namespace ostrane
