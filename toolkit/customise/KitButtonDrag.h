#pragma once

// Dragging a toolbar button to rearrange the toolbars, in customisation mode or
// with Alt held: the button is selected, an outline of its size follows the
// mouse (Ctrl at the start makes it a copy, with the copy cursor), and the drop
// decides what happens:
//  - on a custom toolbar (the first whose window the rectangle meets, else the
//    first whose floating frame it meets): the button goes there (see
//    DropRules.h), copied or moved;
//  - on the customisation dialog: nothing;
//  - in empty space: a copy becomes a new user toolbar floating there, a moved
//    button is removed (its user toolbar going when it was the last).
// The drag does not wait: it ends on the tracker's completion, and deletes itself.

#include <QObject>
#include <QPointer>
#include <QRect>

namespace ostrane::toolkit {

class DragOutlineTracker;
class KitCustomToolBar;
class KitToolBarManager;

class KitButtonDrag : public QObject {
  Q_OBJECT

 public:
  // Starts dragging button `index` of `toolbar` from `globalPos`; false when it cannot start.
  static bool Start(KitCustomToolBar* toolbar, int index, const QPoint& globalPos, Qt::KeyboardModifiers modifiers,
                    bool altDrag);

  // Drops button `id` (from `source` at `sourceIndex`, moved unless `copy`) into
  // `target` at `clientRect` (the target's coordinates); returns the new index or -1.
  static int DropInto(KitCustomToolBar* target, const QRect& clientRect, KitCustomToolBar* source, int sourceIndex,
                      int id, bool copy, bool select);

 private:
  KitButtonDrag(KitCustomToolBar* toolbar, int index, bool copy, bool altDrag);
  ~KitButtonDrag() override;
  void Finished(bool accepted, const QRect& rect);
  void Drop(const QRect& screenRect);

  QPointer<KitCustomToolBar> source_;
  QPointer<KitToolBarManager> manager_;
  int index_;
  int id_;
  bool copy_;
  bool altDrag_;
  bool cursorSet_ = false;
  DragOutlineTracker* tracker_ = nullptr;
};

}  // namespace ostrane::toolkit
