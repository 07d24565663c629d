#pragma once

#include "serverhost/ServerApp.h"

namespace ostrane {

// The SMTP server program: the shared server shell with the SMTP main window.
class CCorvaneApp : public CServerApp {
 public:
  CCorvaneApp();

 protected:
  std::unique_ptr<CServerFrame> MakeMainFrame() override;
};

}  // namespace ostrane
