// The keyboard's lock indicators read from the X server Qt's xcb platform
// talks to. Kept apart: the X11 headers define macros (None, Bool, Status)
// that clash with ordinary names elsewhere.

#include "monitor/LockIndicators.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>

namespace ostrane::monitor {
namespace {

bool IndicatorOn(Display* display, const char* name) {
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  int index = 0;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, &index, &on, nullptr, nullptr)) return false;
  return on != False;
}

}  // namespace

std::optional<LockKeys> X11LockState() {
  if (!qGuiApp) return std::nullopt;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->display()) return std::nullopt;
  Display* display = x11->display();
  return LockKeys{IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
                  IndicatorOn(display, "Scroll Lock")};
}

}  // namespace ostrane::monitor
