// lumbrec: the domain wizard. It runs once, modally, and ends with it.

#include "platform/gui/Ui.h"
#include "tools/domainwizard/MyPropertySheet.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Lumbrec");
  ostrane::tools::CMyPropertySheet sheet;
  ostrane::gui::Ui().RunModal(sheet);
  return 0;
}
