#pragma once

// The four functions a control library exports, unmangled, and their types for
// a container that finds them with dlsym.

#include "platform/com/Com.h"

namespace ostrane::com {

constexpr const char* kRegisterServer = "DllRegisterServer";
constexpr const char* kUnregisterServer = "DllUnregisterServer";
constexpr const char* kGetClassObject = "DllGetClassObject";
constexpr const char* kCanUnloadNow = "DllCanUnloadNow";

using RegisterServerFn = HRESULT (*)();
using UnregisterServerFn = HRESULT (*)();
// The class factory (or another interface `iid` of it) of the class `clsid`.
using GetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** out);
// S_OK when no object, factory lock or connection of the library lives, else S_FALSE.
using CanUnloadNowFn = HRESULT (*)();

}  // namespace ostrane::com
