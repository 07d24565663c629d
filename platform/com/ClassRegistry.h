#pragma once

// Finding a registered class in the class keys, and loading the library that
// serves it: dlopen and its four exports.

#include "platform/com/Exports.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ostrane::com {

// The class id a ProgID names ("Falkrin.FalkrinCtrl.1" -> "{...}").
std::optional<std::string> ClassOfProgId(const std::string& progId);
// The library registered to serve `clsid` (its InprocServer32 path).
std::optional<std::filesystem::path> InprocServerOf(const std::string& clsid);

class ControlLibrary {
 public:
  // Loads `path` and finds its exports; Loaded() tells whether both worked.
  explicit ControlLibrary(const std::filesystem::path& path);
  // Leaves the library loaded. A Qt library cannot be unloaded safely even
  // when DllCanUnloadNow answers S_OK: Qt keeps its meta-objects and type
  // registrations, and objects it deletes later may still be queued.
  ~ControlLibrary() = default;
  ControlLibrary(const ControlLibrary&) = delete;
  ControlLibrary& operator=(const ControlLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }

  HRESULT Register() const;
  HRESULT Unregister() const;
  HRESULT GetClassObject(const Guid& clsid, const Guid& iid, void** out) const;
  HRESULT CanUnloadNow() const;
  // Creates an object of `clsid` through its class factory.
  HRESULT CreateInstance(const Guid& clsid, const Guid& iid, void** out) const;

 private:
  void* handle_ = nullptr;
  std::string error_;
  RegisterServerFn register_ = nullptr;
  UnregisterServerFn unregister_ = nullptr;
  GetClassObjectFn getClassObject_ = nullptr;
  CanUnloadNowFn canUnloadNow_ = nullptr;
};

}  // namespace ostrane::com
