#pragma once

// The windows of a workbook (KitWorkbook): a document window and a bar window
// that each show a tab in the workbook's strip, with a small sheet icon of
// their own until the program gives them another.

#include "toolkit/mdi/KitControlBarMDIChildWnd.h"
#include "toolkit/mdi/KitMDIChildWnd.h"

class QPixmap;

namespace ostrane::toolkit {

// The 16 x 16 sheet icon worksheets show on their tabs.
QPixmap WorksheetIcon();

class KitWorksheet : public KitMDIChildWnd {
  Q_OBJECT

 public:
  explicit KitWorksheet(QWidget* parent = nullptr);
};

// A bar window of a workbook: hosts its bar as any bar window does; its tab
// follows it when it is shown or hidden.
class KitControlBarWorksheet : public KitControlBarMDIChildWnd {
  Q_OBJECT

 public:
  KitControlBarWorksheet();
};

// A window that has a tab in its workbook's strip.
bool IsWorksheet(const QObject* window);

}  // namespace ostrane::toolkit
