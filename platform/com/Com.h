#pragma once

// A small component object layer of our own: objects reached through
// interfaces with reference counts, created by class factories that a shared
// library hands out through its exports, described by entries in the class keys
// of the file-backed registry. Interfaces are C++ abstract classes; a library
// and its host agree on them through these headers. Nothing here needs Qt.

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrane::com {

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);  // the same number as SELFREG_E_TYPELIB
// Self-registration failures.
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

// "0x80040200"
std::string FormatHresult(HRESULT hr);

// A class or interface identifier in its registry form, "{XXXXXXXX-XXXX-...}",
// compared without regard to case.
struct Guid {
  std::string_view text;
  friend bool operator==(const Guid& a, const Guid& b);
};

constexpr Guid IID_IUnknown{"{00000000-0000-0000-C000-000000000046}"};
constexpr Guid IID_IClassFactory{"{00000001-0000-0000-C000-000000000046}"};

class IUnknown {
 public:
  // On success stores an interface pointer with one added reference in `*out`.
  virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  // Creates an object of the factory's class; aggregation (`outer`) is not offered.
  virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
  // Keeps the library loaded while locked.
  virtual HRESULT LockServer(bool lock) = 0;
};

// An interface pointer that releases its reference when it goes.
template <typename I>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }

  // Takes over the reference `p` already holds.
  static ComPtr Adopt(I* p) {
    ComPtr result;
    result.p_ = p;
    return result;
  }

  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The address to receive an interface through (QueryInterface, CreateInstance).
  void** Receive() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

  // The interface `iid` of `from` (whose type need not be I), or an empty pointer.
  template <typename From>
  static ComPtr Query(From* from, const Guid& iid) {
    ComPtr result;
    if (from) from->QueryInterface(iid, result.Receive());
    return result;
  }

 private:
  I* p_ = nullptr;
};

}  // namespace ostrane::com
