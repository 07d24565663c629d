#pragma once

// The monitor program's start: the application, its ".tolm" registration with
// the desktop, the frame centred and shown with its splash, and the file the
// command line names.

#include <QStringList>

#include <functional>

namespace ostrane::monitor {

class CMainFrame;

// The file the program's arguments (after Qt's own) name, or "" for none:
// the first argument that is not an option ("-Embedding", "-Automation").
QString CommandLineFile(const QStringList& arguments);

// Centres `frame` on its screen and shows it with the splash; then opens
// `file` when one is named. `failed` runs when the named file did not load.
void StartFrame(CMainFrame& frame, const QString& file, std::function<void()> failed);

int RunPryvel(int argc, char** argv);

}  // namespace ostrane::monitor
