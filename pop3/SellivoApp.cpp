/*
 * Runs the shared server shell with the POP3 profile and opens the POP3 main window.
 */
#include "pop3/SellivoApp.h"

#include "pop3/MainFrame.h"
#include "pop3/SellivoProfile.h"

namespace ostrane {

CSellivoApp::CSellivoApp() : CServerApp(SellivoProfile()) {}

std::unique_ptr<CServerFrame> CSellivoApp::MakeMainFrame() {
  return std::make_unique<CMainFrame>(Profile(), DebugMode());
}

}  // namespace ostrane
