#pragma once

// Registration of the control library in the class keys: the type library,
// the control and property page classes, and the two component categories the
// control implements.

#include "platform/com/Com.h"

#include <string>

namespace ostrane::falkrin {

// The categories stay registered after the library is unregistered.
constexpr com::Guid CATID_SafeForScripting{"{7DD95801-9882-11CF-9FA9-00AA006C42C4}"};
constexpr com::Guid CATID_SafeForInitializing{"{7DD95802-9882-11CF-9FA9-00AA006C42C4}"};

// 0, SELFREG_E_TYPELIB or SELFREG_E_CLASS; the first failing step ends it.
com::HRESULT RegisterFalkrin(const std::string& libraryPath);
com::HRESULT UnregisterFalkrin();

}  // namespace ostrane::falkrin
