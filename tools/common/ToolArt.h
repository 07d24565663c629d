#pragma once

// The tools' pictures, drawn by the programs themselves.

#include <QIcon>
#include <QPixmap>

#include <vector>

namespace ostrane::tools {

// The installation wizard's welcome picture: a mail server with letters going in.
QPixmap InstallerPicture();
// The wizards' animation: a letter flying from the left into a mail server, 12 frames of 96 x 48.
std::vector<QPixmap> MailFlightFrames();
// The database patch's icon: a database drum with a plaster.
QIcon PatchIcon();

}  // namespace ostrane::tools
