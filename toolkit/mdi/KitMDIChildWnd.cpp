/*
 * Ties a document window's activation, title and state changes, hiding and destruction to the
 * frame that holds it. Becoming active calls OnActivated, which hands the window to the frame as
 * its active document. Title changes and maximise or minimise changes refresh the frame's title,
 * and hiding or destruction asks the frame to pick its active window again.
 */
#include "toolkit/mdi/KitMDIChildWnd.h"

#include "platform/gui/SlotGuard.h"
#include "toolkit/mdi/KitMDIFrameWnd.h"

#include <QMdiArea>
#include <QMenu>

namespace ostrane::toolkit {

KitMDIChildWnd::KitMDIChildWnd(QWidget* parent) : QMdiSubWindow(parent) {
  connect(this, &QMdiSubWindow::windowStateChanged, this,
          gui::Guarded([this](Qt::WindowStates old, Qt::WindowStates now) {
            // Only the change into the active state counts, so other state changes while active do
            // not activate again.
            if (!(old & Qt::WindowActive) && (now & Qt::WindowActive)) OnActivated();
            // A maximised window's title is not added to the frame's.
            if ((old ^ now) & (Qt::WindowMaximized | Qt::WindowMinimized))
              if (KitMDIFrameWnd* frame = Frame()) frame->UpdateFrameTitle();
          }));
  connect(this, &QWidget::windowTitleChanged, this, gui::Guarded([this] {
            if (KitMDIFrameWnd* frame = Frame()) frame->UpdateFrameTitle();
          }));
}

KitMDIChildWnd::~KitMDIChildWnd() {
  emit goingAway(this);
  // Both this and hideEvent may call it; the frame queues a single check for them.
  if (KitMDIFrameWnd* frame = Frame()) frame->ChildWindowGone(this);
}

void KitMDIChildWnd::hideEvent(QHideEvent* event) {
  QMdiSubWindow::hideEvent(event);
  if (KitMDIFrameWnd* frame = Frame()) frame->ChildWindowGone(this);
}

KitMDIFrameWnd* KitMDIChildWnd::Frame() const {
  // Searches every ancestor, because the area and its viewport lie between this window and the
  // frame.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = qobject_cast<KitMDIFrameWnd*>(w)) return frame;
  return nullptr;
}

void KitMDIChildWnd::SetMenus(const QList<QMenu*>& menus) {
  menus_.clear();
  for (QMenu* menu : menus) menus_.append(menu);
}

QList<QMenu*> KitMDIChildWnd::Menus() const {
  QList<QMenu*> menus;
  // Menus deleted elsewhere have null QPointers and are skipped.
  for (const QPointer<QMenu>& menu : menus_)
    if (menu) menus.append(menu);
  return menus;
}

void KitMDIChildWnd::mousePressEvent(QMouseEvent* event) {
  // Activates before the base handler runs, so a press on the title or the edge also makes the
  // window current.
  if (QMdiArea* area = mdiArea(); area && area->activeSubWindow() != this) area->setActiveSubWindow(this);
  QMdiSubWindow::mousePressEvent(event);
}

void KitMDIChildWnd::OnActivated() {
  if (KitMDIFrameWnd* frame = Frame()) frame->DocumentChildActivated(this);
}

}  // namespace ostrane::toolkit
