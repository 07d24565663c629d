#include "console/OstraneApp.h"

#include "console/ConsoleMessages.h"
#include "console/MailSheet.h"
#include "platform/base/Paths.h"
#include "platform/gui/SplashWnd.h"
#include "platform/gui/TerminationSignals.h"
#include "platform/gui/Ui.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/WindowEndpoint.h"
#include "serverhost/ServerMessages.h"

#include <QApplication>
#include <QStringList>

#include <exception>
#include <memory>

namespace ostrane::console {
namespace {

constexpr char kInstanceMutex[] = "Prevent2ndInst_OSTRANE";

}  // namespace

int RunConsole(int argc, char** argv) {
  // Decided before Qt starts, so a second start needs no display.
  NamedMutex instance(kInstanceMutex);
  if (instance.AlreadyExists()) {
    if (auto first = FindOwnWindow(kConsoleWindowTitle)) PostMessage(*first, WM_CONSOLE_RAISE, 0, 0);
    return 0;
  }

  // A console killed earlier left its window endpoint behind: looking the
  // window up removes an endpoint whose owner has gone, before this one
  // registers its own.
  FindWindow(kConsoleWindowTitle);

  QApplication app(argc, argv);
  QApplication::setApplicationName(kConsoleWindowTitle);
  gui::SetSplashAllowed(gui::SplashAllowedBy(argc, argv));
  // From here SIGTERM, SIGINT and SIGHUP close the main window the orderly way.
  gui::TerminationSignals termination;

  std::unique_ptr<CMailSheet> sheet;
  try {
    sheet = std::make_unique<CMailSheet>(ConsoleOptions{ExecutableDir(), std::nullopt});
  } catch (const std::exception& e) {
    gui::AfxMessageBox(QString::fromLocal8Bit(e.what()), gui::MB_ICONSTOP);
    return 1;
  }
  if (sheet->Failed() || !sheet->OnInitDialog()) return 1;
  // A signal that came while the window was being set up ends it before it shows.
  if (termination.Received()) return 0;
  termination.CloseOnSignal(*sheet);
  QObject::connect(sheet.get(), &CMailSheet::raiseRequested, sheet.get(), [w = sheet.get()] {
    w->showNormal();
    w->raise();
    w->activateWindow();
  });
  sheet->show();
  return app.exec();
}

}  // namespace ostrane::console
