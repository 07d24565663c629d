// ostrane-patch: the database patch. Named so that it never shadows the
// system's own patch program.

#include "platform/gui/Ui.h"
#include "tools/patch/PatchDlg.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Patch");
  ostrane::tools::CPatchDlg dialog;
  ostrane::gui::Ui().RunModal(dialog);
  return 0;
}
