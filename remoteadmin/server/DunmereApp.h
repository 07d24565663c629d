#pragma once

#include "serverhost/ServerApp.h"

namespace ostrane::dunmere {

// The remote administration server program: the shared server shell, which
// also reads the registry value `Service` of the suite key (1: the servers run
// as services, which decides how RESTART starts them) before it makes the
// administration main window.
class CDunmereApp : public CServerApp {
 public:
  CDunmereApp();

  // True when the registry value `Service` is 1; a missing value or any other number is false.
  static bool ReadServiceFlag();

 protected:
  std::unique_ptr<CServerFrame> MakeMainFrame() override;
};

}  // namespace ostrane::dunmere
