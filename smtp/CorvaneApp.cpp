/*
 * Starts the shared server shell with the Corvane profile and a CMainFrame as its main window.
 */
#include "smtp/CorvaneApp.h"

#include "smtp/CorvaneProfile.h"
#include "smtp/MainFrame.h"

namespace ostrane {

CCorvaneApp::CCorvaneApp() : CServerApp(CorvaneProfile()) {}

std::unique_ptr<CServerFrame> CCorvaneApp::MakeMainFrame() {
  return std::make_unique<CMainFrame>(Profile(), DebugMode());
}

}  // namespace ostrane
