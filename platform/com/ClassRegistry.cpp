/*
 * Finds a class's id and its server library in the classes root, and loads a control library,
 * resolving its four exports once. A ControlLibrary holds either a handle with every export set,
 * or no handle and an error text; each call checks the handle before calling through a pointer.
 */
#include "platform/com/ClassRegistry.h"

#include <dlfcn.h>

#include "platform/diag/Registry.h"

namespace ostrane::com {

std::optional<std::string> ClassOfProgId(const std::string& progId) {
  return RegQueryString(RegRoot::ClassesRoot, progId + "\\CLSID", "");
}

std::optional<std::filesystem::path> InprocServerOf(const std::string& clsid) {
  auto path = RegQueryString(RegRoot::ClassesRoot, "CLSID\\" + clsid + "\\InprocServer32", "");
  // An empty server path counts as unregistered.
  if (!path || path->empty()) return std::nullopt;
  return std::filesystem::path(*path);
}

ControlLibrary::ControlLibrary(const std::filesystem::path& path) {
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    // dlerror can return null, so the path is named instead.
    error_ = why ? why : "cannot load " + path.string();
    return;
  }
  register_ = reinterpret_cast<RegisterServerFn>(::dlsym(handle_, kRegisterServer));
  unregister_ = reinterpret_cast<UnregisterServerFn>(::dlsym(handle_, kUnregisterServer));
  getClassObject_ = reinterpret_cast<GetClassObjectFn>(::dlsym(handle_, kGetClassObject));
  canUnloadNow_ = reinterpret_cast<CanUnloadNowFn>(::dlsym(handle_, kCanUnloadNow));
  // A library missing any export is closed again, so Loaded() reports false.
  if (!register_ || !unregister_ || !getClassObject_ || !canUnloadNow_) {
    error_ = path.string() + " lacks the control library's exports";
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

HRESULT ControlLibrary::Register() const { return handle_ ? register_() : E_FAIL; }
HRESULT ControlLibrary::Unregister() const { return handle_ ? unregister_() : E_FAIL; }
// With no library loaded, nothing holds one, so unloading is allowed.
HRESULT ControlLibrary::CanUnloadNow() const { return handle_ ? canUnloadNow_() : S_OK; }

HRESULT ControlLibrary::GetClassObject(const Guid& clsid, const Guid& iid, void** out) const {
  return handle_ ? getClassObject_(&clsid, &iid, out) : E_FAIL;
}

HRESULT ControlLibrary::CreateInstance(const Guid& clsid, const Guid& iid, void** out) const {
  ComPtr<IClassFactory> factory;
  HRESULT hr = GetClassObject(clsid, IID_IClassFactory, factory.Receive());
  if (!Succeeded(hr)) return hr;
  // The outer object is null because class factories refuse aggregation; `factory` releases its
  // reference on return.
  return factory->CreateInstance(nullptr, iid, out);
}

}  // namespace ostrane::com
