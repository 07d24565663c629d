#include "toolkit/graphics/SysColorBitmap.h"

#include "platform/gui/SystemColors.h"

#include <QImageReader>

// The toolkit's own pictures live in a resource file compiled into this static
// library; it registers them the first time one is loaded.
static void InitToolkitResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(toolkit);
    return true;
  }();
  (void)done;
}

namespace ostrane::toolkit {

using namespace ostrane::gui;

QImage WithSystemColors(QImage image) {
  if (image.format() != QImage::Format_Indexed8 && image.format() != QImage::Format_Mono &&
      image.format() != QImage::Format_MonoLSB)
    return image;
  const struct {
    QRgb stored;
    int index;
  } map[] = {
      {qRgb(0, 0, 0), COLOR_BTNTEXT},
      {qRgb(128, 128, 128), COLOR_BTNSHADOW},
      {qRgb(192, 192, 192), COLOR_BTNFACE},
      {qRgb(255, 255, 255), COLOR_BTNHIGHLIGHT},
  };
  QList<QRgb> table = image.colorTable();  // only the entries the image has
  for (QRgb& entry : table) {
    for (const auto& m : map) {
      if (qRed(entry) == qRed(m.stored) && qGreen(entry) == qGreen(m.stored) && qBlue(entry) == qBlue(m.stored)) {
        entry = (GetSysColor(m.index).rgb() & 0x00FFFFFFu) | (entry & 0xFF000000u);
        break;
      }
    }
  }
  image.setColorTable(table);
  return image;
}

bool LoadSysColorBitmap(QPixmap& bitmap, const QString& resourceName) {
  InitToolkitResources();
  QImageReader reader(resourceName);
  QImage image = reader.read();
  if (image.isNull()) return false;
  bitmap = QPixmap::fromImage(WithSystemColors(std::move(image)));
  return !bitmap.isNull();
}

}  // namespace ostrane::toolkit
