// The control library's four exports: registration in the class keys, the
// class factories of the control and its property page, and whether the
// library may be unloaded.

#include "remoteadmin/control/FalkrinCtrl.h"
#include "remoteadmin/control/FalkrinIds.h"
#include "remoteadmin/control/FalkrinPropPage.h"
#include "remoteadmin/control/FalkrinRegistration.h"

#include "platform/com/ClassFactory.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>

using ostrane::com::Guid;
using ostrane::com::HRESULT;

namespace {

// The absolute path of this library, as the class keys record it.
std::optional<std::string> LibraryPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&LibraryPath), &info) == 0 || !info.dli_fname) return std::nullopt;
  std::error_code ec;
  auto path = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) return std::nullopt;
  return path.string();
}

}  // namespace

#define FALKRIN_EXPORT extern "C" __attribute__((visibility("default")))

FALKRIN_EXPORT HRESULT DllRegisterServer() {
  auto path = LibraryPath();
  if (!path) return ostrane::com::SELFREG_E_TYPELIB;
  return ostrane::falkrin::RegisterFalkrin(*path);
}

FALKRIN_EXPORT HRESULT DllUnregisterServer() { return ostrane::falkrin::UnregisterFalkrin(); }

FALKRIN_EXPORT HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
  if (!clsid || !iid || !out) return ostrane::com::E_POINTER;
  *out = nullptr;
  static ostrane::com::ClassFactory<ostrane::falkrin::CFalkrinCtrl> controls;
  static ostrane::com::ClassFactory<ostrane::falkrin::CFalkrinPropPage> pages;
  if (*clsid == ostrane::falkrin::CLSID_FalkrinCtrl) return controls.QueryInterface(*iid, out);
  if (*clsid == ostrane::falkrin::CLSID_FalkrinPropPage) return pages.QueryInterface(*iid, out);
  return ostrane::com::CLASS_E_CLASSNOTAVAILABLE;
}

FALKRIN_EXPORT HRESULT DllCanUnloadNow() {
  return ostrane::com::ModuleLife::Idle() ? ostrane::com::S_OK : ostrane::com::S_FALSE;
}
