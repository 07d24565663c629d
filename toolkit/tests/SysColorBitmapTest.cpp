/*
 * Tests two functions that replace a bitmap's grey tones with the current system colours:
 * LoadSysColorBitmap, which fills a QPixmap, and WithSystemColors, which works on a QImage.
 * MakeBmp assembles BMP files byte by byte, so that colour tables and pixel rows are exactly as
 * given. The fixture writes these files into a temporary directory that lasts for one test. The
 * results are compared with gui::GetSysColor, with a changed application palette, with true-colour
 * and indexed images, and with names that cannot be loaded.
 */
#include "platform/gui/SystemColors.h"
#include "toolkit/graphics/SysColorBitmap.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ostrane::toolkit {
namespace {

// A bottom-up BMP file: `bits` per pixel, a colour table of `table` (r, g, b),
// and `rows` of raw pixel bytes (each padded to four bytes here).
QByteArray MakeBmp(int width, int height, int bits, const std::vector<QRgb>& table,
                   const std::vector<QByteArray>& rows) {
  // Rows are stored last first, since a BMP with a positive height keeps its bottom row first.
  // Each row is padded with zero bytes to a multiple of four.
  QByteArray pixels;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    QByteArray r = *row;
    while (r.size() % 4) r.append('\0');
    pixels += r;
  }
  QByteArray colours;
  for (QRgb c : table) {
    // Each table entry is written blue, green, red, then a zero byte.
    const char entry[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
    colours += QByteArray(entry, 4);
  }
  auto u32 = [](std::uint32_t v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
  };
  auto u16 = [](std::uint16_t v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
  };
  // Pixel data starts after the 14-byte file header, the 40-byte info header and the table. For
  // example, a two-entry table gives 14 + 40 + 8 = 62.
  const std::uint32_t offset = 14 + 40 + colours.size();
  // File header: the signature, the total file size, a zero reserved word and the pixel offset.
  QByteArray file = "BM" + u32(offset + pixels.size()) + u32(0) + u32(offset);
  // Info header: its own size, the width and a positive height, one plane, the bit depth, no
  // compression, the pixel data size and two resolutions. The colours used are the table size, and
  // zero marks all colours as important.
  file += u32(40) + u32(width) + u32(height) + u16(1) + u16(bits) + u32(0) + u32(pixels.size()) + u32(2835) +
          u32(2835) + u32(static_cast<std::uint32_t>(table.size())) + u32(0);
  return file + colours + pixels;
}

class KitSysColorBitmap : public ::testing::Test {
 protected:
  // Opening uses EXPECT rather than ASSERT, so the path is still returned on failure and the later
  // load fails instead.
  QString Write(const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  static QRgb Pixel(const QPixmap& pixmap, int x, int y) { return pixmap.toImage().pixel(x, y); }

  QTemporaryDir dir;
};

// In the resource picture, each grey tone must come out as the system colour listed beside it.
TEST_F(KitSysColorBitmap, GreyTonesTakeTheCurrentColoursAgainAfterAChange) {
  QPixmap bitmap;
  ASSERT_TRUE(LoadSysColorBitmap(bitmap, QStringLiteral(":/toolkit/buttons.bmp")));
  EXPECT_EQ(bitmap.size(), QSize(64, 15));
  // (0, 0) is light grey, (3, 1) black, (5, 4) dark grey and (4, 2) white in the picture.
  const struct {
    QPoint at;
    int colour;
  } tones[] = {{{0, 0}, gui::COLOR_BTNFACE},
               {{3, 1}, gui::COLOR_BTNTEXT},
               {{5, 4}, gui::COLOR_BTNSHADOW},
               {{4, 2}, gui::COLOR_BTNHIGHLIGHT}};
  for (const auto& t : tones) EXPECT_EQ(Pixel(bitmap, t.at.x(), t.at.y()), gui::GetSysColor(t.colour).rgb()) << t.colour;

  const QPalette saved = QApplication::palette();
  QPalette changed = saved;
  changed.setColor(QPalette::Active, QPalette::Button, QColor(10, 200, 30));
  // With the active Button colour changed, a reload turns the light grey pixel into that colour.
  // The old palette is put back afterwards for later tests.
  QApplication::setPalette(changed);
  ASSERT_TRUE(LoadSysColorBitmap(bitmap, QStringLiteral(":/toolkit/buttons.bmp")));
  EXPECT_EQ(Pixel(bitmap, 0, 0), qRgb(10, 200, 30));
  QApplication::setPalette(saved);
}

TEST_F(KitSysColorBitmap, OnlyPaletteEntriesTheImageHasChange) {
  const QRgb grey = qRgb(192, 192, 192);
  const QRgb face = gui::GetSysColor(gui::COLOR_BTNFACE).rgb();
  // True colour: a light grey pixel stays light grey.
  const QString truecolour = Write("true.bmp", MakeBmp(2, 1, 24, {}, {QByteArray("\xC0\xC0\xC0\x00\x00\xFF", 6)}));
  QPixmap bitmap;
  ASSERT_TRUE(LoadSysColorBitmap(bitmap, truecolour));
  EXPECT_EQ(Pixel(bitmap, 0, 0), qRgb(192, 192, 192));
  EXPECT_EQ(Pixel(bitmap, 1, 0), qRgb(255, 0, 0));

  // Eight bits with a colour table of two entries: the pixel bytes after the
  // table (light-grey-looking quadruples) are pixels, not colours to replace.
  const QByteArray pixels("\x01\x00\x01\x00\xC0\xC0\xC0\x00", 8);
  // The first three pixel indices point at table entries 1, 0 and 1. The grey entry becomes the
  // button face colour and the red entry stays red.
  const QString shortTable = Write("short.bmp", MakeBmp(8, 1, 8, {qRgb(255, 0, 0), grey}, {pixels}));
  ASSERT_TRUE(LoadSysColorBitmap(bitmap, shortTable));
  ASSERT_EQ(bitmap.size(), QSize(8, 1));
  EXPECT_EQ(Pixel(bitmap, 0, 0), face);
  EXPECT_EQ(Pixel(bitmap, 1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(Pixel(bitmap, 2, 0), face);

  const QImage raw(shortTable);
  ASSERT_EQ(raw.format(), QImage::Format_Indexed8);
  // The replacement keeps the image indexed: it keeps the same number of table entries and the
  // same index in every pixel. Only the table's colours may differ.
  const QImage replaced = WithSystemColors(raw);
  EXPECT_EQ(replaced.colorCount(), raw.colorCount());
  for (int x = 0; x < 8; ++x) EXPECT_EQ(replaced.pixelIndex(x, 0), raw.pixelIndex(x, 0)) << x;
}

TEST_F(KitSysColorBitmap, UnreadableNamesLeaveTheBitmapAlone) {
  QPixmap bitmap(3, 3);
  bitmap.fill(Qt::blue);
  // Neither a missing resource nor a four-byte file that is not a whole BMP loads. The 3 x 3 blue
  // pixmap must come through both unchanged.
  EXPECT_FALSE(LoadSysColorBitmap(bitmap, QStringLiteral(":/toolkit/missing.bmp")));
  EXPECT_FALSE(LoadSysColorBitmap(bitmap, Write("junk.bmp", QByteArray("BM\x10\x00", 4))));
  EXPECT_EQ(bitmap.size(), QSize(3, 3));
  EXPECT_EQ(Pixel(bitmap, 1, 1), qRgb(0, 0, 255));
}

}  // namespace
}  // namespace ostrane::toolkit
