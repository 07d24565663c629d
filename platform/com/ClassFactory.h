#pragma once

// The class factory of one class of a library: a static object whose
// references and locks hold the library; CreateInstance makes a new `T` with
// one reference and asks it for the interface wanted.

#include "platform/com/ModuleLife.h"

namespace ostrane::com {

template <typename T>
class ClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  std::uint32_t AddRef() override {
    ModuleLife::Hold();
    return 2;
  }
  std::uint32_t Release() override {
    ModuleLife::Release();
    return 1;
  }
  HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* object = new T();
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();  // the creation's own reference
    return hr;
  }
  HRESULT LockServer(bool lock) override {
    lock ? ModuleLife::Hold() : ModuleLife::Release();
    return S_OK;
  }
};

}  // namespace ostrane::com
