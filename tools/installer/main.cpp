// kestrin: the installation wizard. It runs once, modally, and ends with it.

#include "platform/gui/Ui.h"
#include "tools/installer/InstallSheet.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kestrin");
  ostrane::tools::CInstallSheet sheet;
  ostrane::gui::Ui().RunModal(sheet);
  return 0;
}
