/*
 * Keeps a custom toolbar's buttons as owned objects and keeps everything derived from them in
 * step. Each edit first cancels any press, changes the button vector, adopts new buttons so they
 * get an image index, orientation and size, and finds the selected button again by pointer. It
 * then ends in Changed, which drops the cached sizes and, unless told not to redraw, places the
 * buttons and repaints. CalcDynamicLayout answers the docking code from sizeCache_, keyed by
 * layout mode and length, and PlaceButtons positions the buttons inside the bar. The manager hears
 * numbered codes through Notify.
 */
#include "toolkit/toolbars/KitCustomToolBar.h"

#include "platform/gui/SlotGuard.h"
#include "toolkit/docking/KitDockBar.h"
#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/frame/KitMiniDockFrameWnd.h"
#include "toolkit/state/KitControlBarInfo.h"
#include "toolkit/toolbars/KitToolBarManager.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace ostrane::toolkit {
// The timer polls TrackHot while a button is hot. Mouse tracking makes mouseMoveEvent arrive with
// no button held, which hot tracking and fly-by prompts need.
KitCustomToolBar::KitCustomToolBar() {
  hotTimer_ = new QTimer(this);
  connect(hotTimer_, &QTimer::timeout, this, gui::Guarded([this] { TrackHot(); }));
  setMouseTracking(true);
}

// The selection is cleared before the manager hears code 3, so SelectedButton reads -1 from then
// on.
KitCustomToolBar::~KitCustomToolBar() {
  selected_ = -1;
  Notify(3);
}

// Always returns true. KBS_FIXED_FRAME is added to whatever extended style is passed, and when a
// frame exists, its idle updates drive UpdateButtons from then on.
bool KitCustomToolBar::CreateToolBar(unsigned extendedStyle, QWidget* parent, unsigned style, int id,
                                     const QString& title) {
  setWindowTitle(title);
  setCursor(Qt::ArrowCursor);
  CreateEx(parent, style, extendedStyle | KBS_FIXED_FRAME, id);
  if (KitFrameWnd* frame = Frame())
    connect(frame, &KitFrameWnd::idleUpdate, this, gui::Guarded([this] { UpdateButtons(); }));
  InvalidateLayout();
  Notify(2);
  return true;
}

// Kept in a QPointer, so the toolbar sees null once the manager is destroyed.
void KitCustomToolBar::SetToolBarManager(KitToolBarManager* manager) {
  toolBarManager_ = manager;
  SetManager(manager);
}

void KitCustomToolBar::Notify(int code) {
  if (KitToolBarManager* manager = toolBarManager_) manager->Notify(BarId(), code);
}

// Out-of-range indices, -1 included, give nullptr, which is how callers here test for no button.
KitToolBarButton* KitCustomToolBar::Button(int index) const {
  return index >= 0 && index < ButtonCount() ? buttons_[static_cast<std::size_t>(index)].get() : nullptr;
}

std::vector<int> KitCustomToolBar::ButtonIds() const {
  std::vector<int> ids;
  for (const auto& b : buttons_) ids.push_back(b->IsSeparator() ? 0 : b->Id());
  return ids;
}

// Identifier 0 always gives a separator without asking the manager. Other identifiers come from
// the manager when one is set, or else become a plain button with style 0.
std::unique_ptr<KitToolBarButton> KitCustomToolBar::MakeButton(int id) const {
  if (id == 0) return std::make_unique<KitToolBarButton>(0, TBBS_SEPARATOR);
  if (KitToolBarManager* manager = toolBarManager_) return manager->CreateButton(id);
  return std::make_unique<KitToolBarButton>(id, 0);
}

// The image index is the identifier's position in imageIds_; an identifier not listed gets the
// count of imageIds_. The size follows the image size, e.g. 16x15 gives a 23x22 button or an 8x22
// separator.
void KitCustomToolBar::Adopt(KitToolBarButton& button) {
  if (!button.IsSeparator()) {
    auto at = std::find(imageIds_.begin(), imageIds_.end(), button.Id());
    button.SetImageIndex(static_cast<int>(at - imageIds_.begin()));
  }
  button.AttachToToolBar(this);
  button.SetOrientationMode(IsVertDocked() && !IsFloating() ? 1 : 0);
  button.RecalcSize(imageSize_);
}

void KitCustomToolBar::SetButtons(const std::vector<int>& ids) {
  // The press is cancelled while the pressed button still exists, and the indices are reset
  // because they would otherwise point into the new list.
  CancelPress();
  buttons_.clear();
  selected_ = hot_ = -1;
  for (int id : ids) {
    buttons_.push_back(MakeButton(id));
    Adopt(*buttons_.back());
  }
  Changed(false);
}

void KitCustomToolBar::SetImages(const QPixmap& images, const std::vector<int>& imageIds, QSize imageSize) {
  images_ = images;
  imageIds_ = imageIds;
  imageSize_ = imageSize;
  // Existing buttons are adopted again so their image indices and sizes follow the new strip.
  for (const auto& b : buttons_) Adopt(*b);
  Changed(false);
}

void KitCustomToolBar::InsertButton(int index, int id, bool separator, bool noRedraw) {
  CancelPress();
  // Out-of-range indices clamp, so -5 inserts at the front and any index past the end appends.
  index = std::clamp(index, 0, ButtonCount());
  // The selection is remembered by pointer because the insertion shifts every later index.
  KitToolBarButton* selected = Button(selected_);
  buttons_.insert(buttons_.begin() + index, MakeButton(separator ? 0 : id));
  Adopt(*buttons_[static_cast<std::size_t>(index)]);
  if (selected) selected_ = static_cast<int>(std::find_if(buttons_.begin(), buttons_.end(), [&](const auto& b) {
                                               return b.get() == selected;
                                             }) - buttons_.begin());
  SetHot(-1);
  Changed(noRedraw);
}

void KitCustomToolBar::RemoveButton(int index, bool noRedraw) {
  if (!Button(index)) return;
  CancelPress();
  // This is null when the selected button is the one being removed, so the selection then ends at
  // -1.
  KitToolBarButton* selected = index == selected_ ? nullptr : Button(selected_);
  auto eraseAt = [this](int i) { buttons_.erase(buttons_.begin() + i); };
  eraseAt(index);
  // Only one of the three cleanups below runs. With [1, 0, 2, 0, 3], removing index 2 leaves [1,
  // 0, 0, 3]; indices 1 and 2 are both separators, so index 2 goes and [1, 0, 3] remains.
  auto separatorAt = [this](int i) { return Button(i) && Button(i)->IsSeparator(); };
  // A separator left at the start or the end, or doubled at the gap, goes too.
  if (index == 0 && separatorAt(0)) eraseAt(0);
  else if (!buttons_.empty() && buttons_.back()->IsSeparator()) eraseAt(ButtonCount() - 1);
  else if (index > 0 && separatorAt(index - 1) && separatorAt(index)) eraseAt(index);

  // The manager hears code 4 only when the selected index moved or the selection was removed.
  const int previousSelection = selected_;
  selected_ = -1;
  for (int i = 0; i < ButtonCount(); ++i)
    if (Button(i) == selected) selected_ = i;
  if (previousSelection != selected_) Notify(4);
  SetHot(-1);
  // Only user toolbars, with identifiers from kFirstUserToolBarId up, are destroyed when empty;
  // other toolbars stay, sized by the empty case of CalcDynamicLayout.
  if (buttons_.empty() && BarId() >= kFirstUserToolBarId) {
    DestroyWindow();  // deleted once the running handler has returned
    return;
  }
  Changed(noRedraw);
}

// Unlike RemoveButton, this keeps the separators around the gap and keeps an empty toolbar. Code 4
// goes out only when the erased button was the selected one, not when the selection merely
// shifted.
void KitCustomToolBar::EraseButton(int index, bool noRedraw) {
  if (!Button(index)) return;
  CancelPress();
  KitToolBarButton* selected = index == selected_ ? nullptr : Button(selected_);
  buttons_.erase(buttons_.begin() + index);
  const int previousSelection = selected_;
  selected_ = -1;
  for (int i = 0; i < ButtonCount(); ++i)
    if (Button(i) == selected) selected_ = i;
  if (previousSelection >= 0 && !selected) Notify(4);
  SetHot(-1);
  Changed(noRedraw);
}

void KitCustomToolBar::InvalidateLayout() { sizeCache_.clear(); }

// With noRedraw, only the cache is dropped and Refresh does the rest later. Otherwise the mini
// frame of a floating toolbar relays out first, then the buttons are placed and painted and a
// later relayout is requested.
void KitCustomToolBar::Changed(bool noRedraw) {
  InvalidateLayout();
  if (noRedraw) return;
  if (KitDockBar* dock = DockBar(); dock && dock->IsFloatingDockBar())
    if (auto* mini = qobject_cast<KitMiniDockFrameWnd*>(dock->parentWidget())) mini->RecalcLayout();
  PlaceButtons();
  update();
  DelayRecalcLayout();
}

void KitCustomToolBar::SetBarStyle(unsigned style) {
  // Vertical is read from the style being set, not the current one, so the buttons get their new
  // orientation and size in the same call.
  const bool vertical = (style & CBRS_ORIENT_VERT) && !(style & CBRS_FLOATING);
  KitControlBar::SetBarStyle(style);
  for (const auto& b : buttons_) {
    b->SetOrientationMode(vertical ? 1 : 0);
    b->RecalcSize(imageSize_);
  }
  InvalidateLayout();
}

void KitCustomToolBar::SetExtendedBarStyle(unsigned style, bool relayout) {
  // KBS_FIXED_FRAME is forced back on. Leaving the cool look clears the hot button so no raised
  // frame stays.
  KitControlBar::SetExtendedBarStyle(style | KBS_FIXED_FRAME, relayout);
  InvalidateLayout();
  if (!(style & KBS_COOL_BORDERS)) SetHot(-1);
}

// ---- Layout ---------------------------------------------------------------------------------

ButtonLayout KitCustomToolBar::LayoutOf(bool vertical) const {
  // Each item is a button's width, or its height when vertical, plus whether it is a separator;
  // every call in this file passes false.
  std::vector<ButtonItem> items;
  for (const auto& b : buttons_)
    items.push_back({vertical ? b->Rect().height() : b->Rect().width(), b->IsSeparator()});
  return ButtonLayout(std::move(items), imageSize_.height() + 7, SeparatorWidth());
}

QSize KitCustomToolBar::CalcDynamicLayout(int length, unsigned mode) {
  // The mode bits go in the high half of the key and the length in the low half. Docked sizes
  // store length 0 so they ignore it, e.g. floating with length 100 and no LM_MRUWIDTH gives the
  // key (kind << 32) | 100.
  const unsigned kind = mode & (LM_HORZDOCK | LM_VERTDOCK | LM_MRUWIDTH | LM_LENGTHY);
  const bool floating = !(mode & (LM_HORZDOCK | LM_VERTDOCK));
  const int keyLength = floating ? ((mode & LM_MRUWIDTH) ? MRUWidth() : length) : 0;
  const quint64 key = (static_cast<quint64>(kind) << 32) | static_cast<quint32>(keyLength);
  const bool gripper = (GetExtendedBarStyle() & KBS_GRIPPER) != 0;
  const int band = gripper ? Gripper().Band() : 0;
  // With the default 16x15 images, a row is 22 high and a button is 23 wide, so an empty floating
  // toolbar is 4 * 23 = 92 wide.
  const int rowHeight = imageSize_.height() + 7;
  const int buttonWidth = imageSize_.width() + 7;

  QSize size;
  if (auto cached = sizeCache_.find(key); cached != sizeCache_.end()) {
    size = cached.value();
  } else if (buttons_.empty()) {
    // Room to drop a first button into: a button's place docked, and floating
    // a row of a few, so that the floating frame shows its caption and close box.
    if (mode & LM_HORZDOCK) size = QSize(buttonWidth + band, rowHeight);
    else if (mode & LM_VERTDOCK) size = QSize(buttonWidth, rowHeight + band);
    else size = QSize(kEmptyFloatingButtons * buttonWidth, rowHeight);
  } else if (mode & LM_HORZDOCK) {
    const ButtonLayout layout = LayoutOf(false);
    size = QSize(layout.TotalWidth() + band, rowHeight);
  } else if (mode & LM_VERTDOCK) {
    // Two buttons and one separator stacked give 22 + 8 + 22 = 52, plus the gripper band.
    int height = 0;
    for (const auto& b : buttons_) height += b->IsSeparator() ? SeparatorWidth() : rowHeight;
    size = QSize(buttonWidth, height + band);
  } else {
    const ButtonLayout layout = LayoutOf(false);
    int width;
    // Wrap is never given less than the widest item, and the height is at least one row.
    if (mode & LM_MRUWIDTH) width = MRUWidth();
    else if (mode & LM_LENGTHY) width = layout.WidthForHeight(length, buttonWidth);
    else width = length;
    const ButtonRows rows = layout.Balance(layout.Wrap(std::max(width, layout.WidestItem())));
    size = QSize(layout.Width(rows), std::max(rowHeight, layout.Height(rows)));
  }
  sizeCache_.insert(key, size);
  // A committed floating size becomes the MRU width, and the cache is cleared, including the entry
  // just stored.
  if (floating && (mode & LM_COMMIT) && !(mode & LM_MRUWIDTH)) {
    SetMRUWidth(size.width());
    InvalidateLayout();
  }
  return size;
}

void KitCustomToolBar::PlaceButtons() {
  const QRect inside = GetInsideRect();
  const bool vertical = IsVertDocked() && !IsFloating();
  // Wrap flags from the last layout are cleared first, because only the layout below sets them
  // again.
  for (const auto& b : buttons_) b->SetStyle(b->Style() & ~TBBS_WRAPPED);
  if (vertical) {
    int y = inside.top();
    for (const auto& b : buttons_) {
      b->SetPosition(QPoint(inside.left(), y));
      y += b->Rect().height();
    }
    return;
  }
  const ButtonLayout layout = LayoutOf(false);
  ButtonRows rows;
  // A single row from index 0 serves the horizontally docked case; only a floating bar is wrapped
  // to its inside width.
  rows.starts.push_back(0);
  // Docked along a horizontal edge the buttons keep to one row.
  if (IsFloating()) rows = layout.Balance(layout.Wrap(std::max(inside.width(), layout.WidestItem())));
  int y = inside.top();
  for (int r = 0; r < rows.RowCount(); ++r) {
    const int end = rows.RowEnd(r, ButtonCount());
    int x = inside.left();
    for (int i = rows.starts[r]; i < end; ++i) {
      KitToolBarButton& b = *buttons_[static_cast<std::size_t>(i)];
      // The last button of every row except the final one is marked wrapped, and a wrapped
      // separator draws nothing.
      if (i + 1 == end && r + 1 < rows.RowCount()) b.SetStyle(b.Style() | TBBS_WRAPPED);
      b.SetPosition(QPoint(x, y));
      x += b.Rect().width();
    }
    // Rows advance 22 for 16x15 images, plus two thirds of a separator width (8 * 2 / 3 = 5) after
    // a row the layout reports as ending wrapped.
    y += imageSize_.height() + 7;
    if (layout.EndsWrapped(rows, r)) y += SeparatorWidth() * 2 / 3;
  }
}

void KitCustomToolBar::resizeEvent(QResizeEvent* event) {
  KitControlBar::resizeEvent(event);
  PlaceButtons();
  update();
}

// ---- Painting ---------------------------------------------------------------------------------

ButtonLook KitCustomToolBar::Look() const {
  ButtonLook look;
  look.images = &images_;
  look.imageSize = imageSize_;
  look.cool = (GetExtendedBarStyle() & KBS_COOL_BORDERS) != 0;
  look.customizing = customize_;
  return look;
}

void KitCustomToolBar::paintEvent(QPaintEvent* event) {
  // The base paints first, then only the buttons that meet the update rectangle are drawn over it.
  KitControlBar::paintEvent(event);
  QPainter p(this);
  const ButtonLook look = Look();
  for (const auto& b : buttons_)
    if (b->Rect().intersects(event->rect())) b->Draw(p, look);
}

// ---- Customisation and saved state ----------------------------------------------------------

void KitCustomToolBar::SetCustomizeMode(bool on) {
  // A change drops the selection and the hot button, since both look different while customising.
  if (on == customize_) return;
  customize_ = on;
  SetSelectedButton(-1);
  SetHot(-1);
  update();
}

void KitCustomToolBar::SetSelectedButton(int index) {
  // An index with no button becomes -1, e.g. 5 on a three-button toolbar clears the selection. The
  // current index again returns before any repaint or notification.
  if (!Button(index)) index = -1;
  if (index == selected_) return;
  if (KitToolBarButton* old = Button(selected_)) old->SetStyle(old->Style() & ~TBBS_SELECTED);
  selected_ = index;
  if (KitToolBarButton* b = Button(selected_)) b->SetStyle(b->Style() | TBBS_SELECTED);
  update();
  Notify(4);
}

void KitCustomToolBar::GetBarInfoEx(KitControlBarInfoEx& ex) const {
  // Only the custom info type is filled and any other is left untouched. Separators are saved as
  // identifier 0.
  auto* custom = dynamic_cast<KitCustomToolBarInfoEx*>(&ex);
  if (!custom) return;
  custom->title = windowTitle();
  custom->buttons.clear();
  for (const auto& b : buttons_)
    custom->buttons.push_back({static_cast<std::uint32_t>(b->IsSeparator() ? 0 : b->Id()), b->GetExtraState()});
}

// The buttons are rebuilt from the identifiers first, then extra state is applied by position.
// Empty state is skipped, and the loop stops at the shorter list.
void KitCustomToolBar::SetBarInfoEx(const KitControlBarInfoEx& ex) {
  const auto* custom = dynamic_cast<const KitCustomToolBarInfoEx*>(&ex);
  if (!custom) return;
  setWindowTitle(custom->title);
  std::vector<int> ids;
  for (const auto& b : custom->buttons) ids.push_back(static_cast<int>(b.id));
  SetButtons(ids);
  for (std::size_t i = 0; i < custom->buttons.size() && i < buttons_.size(); ++i)
    if (!custom->buttons[i].state.empty()) buttons_[i]->SetExtraState(custom->buttons[i].state);
}

}  // namespace ostrane::toolkit
