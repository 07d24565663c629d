#pragma once

// The monitor's own pictures: the toolbar's button images, the splash and the
// picture of the About box.

#include <QPixmap>
#include <QString>

namespace ostrane::monitor {

// The name the toolbar manager loads the button images by (".toolbar" and ".bmp" added).
QString ButtonImagesName();
QPixmap SplashPicture();
QPixmap AboutPicture();

}  // namespace ostrane::monitor
