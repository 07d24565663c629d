/*
 * Gives both kinds of workbook window a painted sheet icon when they are built, and decides by
 * type alone which windows count as worksheets.
 */
#include "toolkit/mdi/KitWorksheet.h"

#include "platform/gui/SystemColors.h"

#include <QPainter>
#include <QPixmap>

namespace ostrane::toolkit {

// The colors are read from the system at call time, so each window keeps the colors from when it
// was created.
QPixmap WorksheetIcon() {
  // A page with a ruled header row and two columns.
  QPixmap icon(16, 16);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.fillRect(QRect(2, 1, 12, 14), gui::GetSysColor(gui::COLOR_WINDOW));
  p.setPen(gui::GetSysColor(gui::COLOR_WINDOWTEXT));
  p.drawRect(QRect(2, 1, 11, 13));
  p.fillRect(QRect(3, 2, 10, 3), gui::GetSysColor(gui::COLOR_HIGHLIGHT));
  p.setPen(gui::GetSysColor(gui::COLOR_BTNSHADOW));
  // Rows at y 7, 10 and 13.
  for (int y = 7; y < 14; y += 3) p.drawLine(3, y, 12, y);
  p.drawLine(7, 5, 7, 13);
  return icon;
}

KitWorksheet::KitWorksheet(QWidget* parent) : KitMDIChildWnd(parent) { setWindowIcon(WorksheetIcon()); }

KitControlBarWorksheet::KitControlBarWorksheet() { setWindowIcon(WorksheetIcon()); }

// Only the type counts: a bar window made by any other factory gets no tab.
bool IsWorksheet(const QObject* window) {
  return qobject_cast<const KitWorksheet*>(window) || qobject_cast<const KitControlBarWorksheet*>(window);
}

}  // namespace ostrane::toolkit
