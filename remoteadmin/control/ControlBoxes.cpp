/*
 * Maps the control's box icons to the UI seam's message box flags and shows every box without an
 * owner window.
 */
#include "remoteadmin/control/ControlBoxes.h"

#include "platform/gui/Ui.h"

namespace ostrane::falkrin {

// None adds no icon flag; the result is OR'd with the caller's button flags.
unsigned BoxFlags(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Warning: return gui::MB_ICONWARNING;
    case BoxIcon::Information: return gui::MB_ICONINFORMATION;
    case BoxIcon::Error: return gui::MB_ICONERROR;
    case BoxIcon::Question: return gui::MB_ICONQUESTION;
    case BoxIcon::None: break;
  }
  return 0;
}

int ShowBox(const QString& text, const QString& title, BoxIcon icon, unsigned buttons) {
  return gui::MessageBox(nullptr, text, title, buttons | BoxFlags(icon));
}

int ShowNotice(const DialogNotice& notice, unsigned buttons) {
  return ShowBox(QString::fromStdString(notice.text), QString::fromStdString(notice.title), notice.icon, buttons);
}

// No notice means the command was written; otherwise the user sees why and the caller gets false.
bool Written(const Refusal& refusal) {
  if (auto notice = NoticeOf(refusal)) {
    ShowNotice(*notice);
    return false;
  }
  return true;
}

}  // namespace ostrane::falkrin
