#pragma once

// The main of a tool: its one dialog or wizard, run modally; the program ends
// with it.

#include "platform/gui/Ui.h"

#include <QApplication>

namespace ostrane::tools {

template <class Dialog>
int RunTool(int argc, char** argv, const char* applicationName) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(applicationName);
  Dialog dialog;
  gui::Ui().RunModal(dialog);
  return 0;
}

}  // namespace ostrane::tools
