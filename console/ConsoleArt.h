#pragma once

// The console's pictures, drawn by the program itself: the window and tray icon,
// the caption's wizards button (up and pressed) and the launcher's item images.

#include <QIcon>
#include <QPixmap>

namespace ostrane::console {

// The console's icon: a letter over a server's front.
QIcon ConsoleIcon();
// The caption button that opens the wizard launcher, 16 x 14.
QPixmap WizardsButtonPicture(bool pressed);
// The launcher's item images, 32 x 32: 1 web site, 2 domain wizard, 3 help, 4 post wizard.
QPixmap WizardImage(int index);

}  // namespace ostrane::console
