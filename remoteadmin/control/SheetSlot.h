#pragma once

// Slots of the administration sheet and its pages: guarded, and run in the
// sheet's Scope, so the sheet is not deleted while they run.

#include "platform/gui/SlotGuard.h"
#include "remoteadmin/control/AdminSheet.h"

#include <concepts>
#include <utility>

namespace ostrane::falkrin {

template <typename Body>
auto SheetSlot(AdminSheet& sheet, Body body) {
  return gui::Guarded([&sheet, body = std::move(body)](auto&&... args) mutable
                        requires std::invocable<Body&, decltype(args)...>
                      {
                        AdminSheet::Scope scope(sheet);
                        body(std::forward<decltype(args)>(args)...);
                      });
}

}  // namespace ostrane::falkrin
