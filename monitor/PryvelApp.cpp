/*
 * Starts the monitor program. RunPryvel creates the application, sets whether a splash may show,
 * registers the file types when a user data directory is known, and builds the frame. StartFrame
 * then centres and shows the frame and opens any file named on the command line. A file that fails
 * to load makes the event loop exit with status 1.
 */
#include "monitor/PryvelApp.h"

#include "monitor/MainFrame.h"
#include "monitor/MonitorCommands.h"
#include "monitor/PryvelArt.h"
#include "monitor/ShellRegistration.h"
#include "platform/base/Paths.h"
#include "platform/gui/SplashWnd.h"
#include "platform/gui/TerminationSignals.h"

#include <QApplication>
#include <QScreen>

namespace ostrane::monitor {

// Index 0 is the program itself; for example, {"pryvel", "-Embedding", "a.tolm"} gives "a.tolm".
QString CommandLineFile(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (!arguments[i].startsWith(QLatin1Char('-'))) return arguments[i];
  return {};
}

void StartFrame(CMainFrame& frame, const QString& file, std::function<void()> failed) {
  if (const QScreen* screen = frame.screen()) {
    const QRect area = screen->availableGeometry();
    // The move puts the frame's centre on the centre of the screen's available area.
    frame.move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
  }
  frame.show();
  gui::ShowSplash(&frame, SplashPicture());
  if (file.isEmpty()) return;
  frame.OpenDocumentFile(file, [failed = std::move(failed)](bool loaded) {
    // The callback runs only on failure; a loaded file leaves the program running.
    if (!loaded && failed) failed();
  });
}

int RunPryvel(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
  gui::SetSplashAllowed(gui::SplashAllowedBy(argc, argv));
  gui::TerminationSignals termination;

  if (const auto dataHome = UserDataHome())
    RegisterShellFileTypes(*dataHome, ExecutableDir() / "pryvel", true);

  CMainFrame frame;
  // A termination signal that arrived while the frame was being built ends the program with status
  // 0 before anything is shown.
  if (termination.Received()) return 0;
  termination.CloseOnSignal(frame);
  // A named file that does not load ends the program, as a failed start.
  StartFrame(frame, CommandLineFile(QApplication::arguments()), [] { QApplication::exit(1); });
  return app.exec();
}

}  // namespace ostrane::monitor
