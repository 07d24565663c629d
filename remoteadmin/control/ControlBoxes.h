#pragma once

// The control's message boxes: every one goes through the UI seam without an
// owner window, with the icon its text asks for.

#include "remoteadmin/control/CommandArguments.h"
#include "remoteadmin/control/DialogChecks.h"
#include "remoteadmin/control/LinkAction.h"

#include <QString>

namespace ostrane::falkrin {

unsigned BoxFlags(BoxIcon icon);
// Shows the box and returns the button pressed (IDOK, IDYES, ...).
int ShowBox(const QString& text, const QString& title, BoxIcon icon, unsigned buttons = 0);
int ShowNotice(const DialogNotice& notice, unsigned buttons = 0);
// Shows why the link refused to write a command; true when it was written.
bool Written(const Refusal& refusal);

}  // namespace ostrane::falkrin
