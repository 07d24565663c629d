#pragma once

// The control library as a container meets it: build/bin/falkrin.so loaded
// through its exports, never linked.

#include "platform/com/ClassRegistry.h"
#include "platform/com/ControlWidget.h"
#include "platform/com/Dispatch.h"
#include "platform/com/PropertyBag.h"
#include "remoteadmin/control/FalkrinIds.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

namespace ostrane::falkrin::testing {

inline std::filesystem::path FalkrinLibraryPath() { return ostrane::testing::BinDir() / "falkrin.so"; }

// A new control's dispatch interface, created through the library's class factory.
inline com::ComPtr<com::IDispatch> CreateControl(const com::ControlLibrary& library) {
  com::ComPtr<com::IDispatch> control;
  EXPECT_EQ(library.CreateInstance(CLSID_FalkrinCtrl, com::IID_IDispatch, control.Receive()), com::S_OK);
  return control;
}

template <typename I>
com::ComPtr<I> As(const com::ComPtr<com::IDispatch>& control, const com::Guid& iid) {
  auto result = com::ComPtr<I>::Query(control.get(), iid);
  EXPECT_TRUE(result) << iid.text;
  return result;
}

}  // namespace ostrane::falkrin::testing
