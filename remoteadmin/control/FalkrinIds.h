#pragma once

// The control's identifiers, names and version as the class keys carry them.

#include "platform/com/Com.h"

namespace ostrane::falkrin {

constexpr com::Guid LIBID_FalkrinLib{"{608CD0E2-BD92-11D0-B5E4-BE4F43000000}"};
constexpr com::Guid DIID_DFalkrin{"{608CD0E3-BD92-11D0-B5E4-BE4F43000000}"};
constexpr com::Guid DIID_DFalkrinEvents{"{608CD0E4-BD92-11D0-B5E4-BE4F43000000}"};
constexpr com::Guid CLSID_FalkrinCtrl{"{608CD0E5-BD92-11D0-B5E4-BE4F43000000}"};
constexpr com::Guid CLSID_FalkrinPropPage{"{608CD0E6-BD92-11D0-B5E4-BE4F43000000}"};

constexpr const char* kControlProgId = "Falkrin.FalkrinCtrl.1";
constexpr const char* kPageProgId = "Falkrin.FalkrinPropPage.1";
constexpr const char* kControlTypeName = "Falkrin Control";
constexpr const char* kPageTypeName = "Falkrin Property Page";
constexpr const char* kTypeLibHelp = "Falkrin ActiveX Control module";

// The control's version, in the class keys, the type library and the saved properties.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 6;
constexpr const char* kVersionText = "1.6";
constexpr int kPersistedVersion = (kVersionMajor << 16) | kVersionMinor;  // 0x00010006

// The dispatch interface's own member.
constexpr int DISPID_IPADDR = 1;
constexpr const char* kDefaultIPAddr = "127.0.0.1";

}  // namespace ostrane::falkrin
