#pragma once

// The administration sheet as the link sees it. The link opens one after an
// accepted login (for a full or a domain administrator), hands it the results
// of the commands its pages sent through the link, and closes it when the
// connection ends.

#include "remoteadmin/control/AdminLink.h"
#include "remoteadmin/control/LinkAction.h"

#include <functional>
#include <memory>

namespace ostrane::falkrin {

class AdminSheetPort {
 public:
  virtual ~AdminSheetPort() = default;
  virtual void Deliver(const LinkResult& result) = 0;
};

// Opens the sheet; the sheet's pages send their commands through `link`.
using SheetFactory = std::function<std::unique_ptr<AdminSheetPort>(AdminLink& link, bool fullAdministrator)>;

}  // namespace ostrane::falkrin
