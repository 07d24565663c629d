/*
 * Keeps one program-wide set of bar colours. It is created at the first Get, filled from the
 * system colour table, and refilled whenever SystemColors reports a change.
 */
#include "toolkit/controlbars/BarDrawingValues.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/SystemColors.h"

#include <QApplication>

namespace ostrane::toolkit {

using namespace ostrane::gui;

const BarDrawingValues& BarDrawingValues::Get() {
  // Created once on first use with qApp as its parent, so the first call needs an application
  // object, and the instance lives as long as that application.
  static BarDrawingValues* values = new BarDrawingValues;  // parented to the application
  return *values;
}

BarDrawingValues::BarDrawingValues() : QObject(qApp) {
  Read();
  // Read overwrites the fields of the same object, so references already returned by Get show the
  // new colours at the next paint.
  connect(&SystemColors::Instance(), &SystemColors::changed, this, Guarded([this] { Read(); }));
}

void BarDrawingValues::Read() {
  btnFace = GetSysColor(COLOR_BTNFACE);
  btnShadow = GetSysColor(COLOR_BTNSHADOW);
  btnHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  windowFrame = GetSysColor(COLOR_WINDOWFRAME);
  light3d = GetSysColor(COLOR_3DLIGHT);
  darkShadow3d = GetSysColor(COLOR_3DDKSHADOW);
  windowText = GetSysColor(COLOR_WINDOWTEXT);
  window = GetSysColor(COLOR_WINDOW);
  highlight = GetSysColor(COLOR_HIGHLIGHT);
  highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
}

}  // namespace ostrane::toolkit
