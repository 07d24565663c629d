#pragma once

// The console's pictures, drawn by the program itself: the window and tray icon,
// the caption's wizards button (up and pressed), the launcher's item images and
// the pictures of the pages' small picture buttons.

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPushButton;
class QWidget;

namespace ostrane::console {

// What a picture button shows: a plus, a cross, a folder, a disk.
enum class ButtonArt { Add, Delete, Folder, Save };

// A 16 x 16 picture of that kind.
QIcon ButtonPicture(ButtonArt art);
// A button showing the picture, with `toolTip` saying what it does (also its
// accessible name, for readers of the screen).
QPushButton* MakePictureButton(ButtonArt art, const QString& toolTip, QWidget* parent);

// The console's icon: a letter over a server's front.
QIcon ConsoleIcon();
// The caption button that opens the wizard launcher, 16 x 14.
QPixmap WizardsButtonPicture(bool pressed);
// The launcher's item images, 32 x 32: 1 web site, 2 domain wizard, 3 help, 4 post wizard.
QPixmap WizardImage(int index);

}  // namespace ostrane::console
