/*
 * Accepts a typed directory only when it begins with '/'; for an edit that fails, it shows the
 * shared refusal text and gives the edit the focus again.
 */
#include "tools/common/AbsolutePath.h"

#include "platform/gui/Ui.h"

#include <QLineEdit>

namespace ostrane::tools {

// An empty path is not absolute.
bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool RequireAbsolutePath(QLineEdit* edit) {
  if (IsAbsolutePath(edit->text().toStdString())) return true;
  gui::AfxMessageBox(kAbsolutePathText, gui::MB_OK | gui::MB_ICONEXCLAMATION);
  edit->setFocus();
  return false;
}

}  // namespace ostrane::tools
