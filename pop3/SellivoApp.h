#pragma once

#include "serverhost/ServerApp.h"

namespace ostrane {

// The POP3 server program: the shared server shell with the POP3 main window.
class CSellivoApp : public CServerApp {
 public:
  CSellivoApp();

 protected:
  std::unique_ptr<CServerFrame> MakeMainFrame() override;
};

}  // namespace ostrane
