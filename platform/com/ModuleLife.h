#pragma once

// What keeps a library loaded: its live objects, class-factory locks and
// running connections. Each library links its own copy, so the count is the
// library's own; DllCanUnloadNow answers from it.

#include <atomic>
#include <cstdint>

namespace ostrane::com {

class ModuleLife {
 public:
  static void Hold() { count_.fetch_add(1); }
  static void Release() { count_.fetch_sub(1); }
  static bool Idle() { return count_.load() == 0; }

 private:
  static inline std::atomic<int> count_{0};
};

// One hold of the library for the life of the owner.
class ModuleHold {
 public:
  ModuleHold() { ModuleLife::Hold(); }
  ~ModuleHold() { ModuleLife::Release(); }
  ModuleHold(const ModuleHold&) = delete;
  ModuleHold& operator=(const ModuleHold&) = delete;
};

// The reference count of one object; the object also holds its library.
class RefCount {
 public:
  std::uint32_t Add() { return refs_.fetch_add(1) + 1; }
  // The count left; the owner deletes itself at 0.
  std::uint32_t Drop() { return refs_.fetch_sub(1) - 1; }

 private:
  std::atomic<std::uint32_t> refs_{1};
  ModuleHold hold_;
};

}  // namespace ostrane::com
