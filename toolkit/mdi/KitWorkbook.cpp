/*
 * Keeps a list of the area's worksheet windows in the order they joined, and draws a tab for each
 * one that is not hidden. A worksheet joins when the event filter sees it added to the viewport,
 * and leaves on its goingAway signal. The Strip child covers the whole area window except the
 * viewport, thanks to its mask. It paints the border and the tabs and passes clicks and tool tips
 * back to the workbook. The tab width follows the viewport width and the number of visible
 * worksheets, and is recomputed whenever either changes. Setting closing_ in the destructor stops
 * all joining and leaving from then on.
 */
#include "toolkit/mdi/KitWorkbook.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/SystemColors.h"
#include "toolkit/mdi/KitWorkbookClient.h"
#include "toolkit/mdi/KitWorksheet.h"

#include <QChildEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QToolTip>

namespace ostrane::toolkit {

using gui::GetSysColor;

namespace {

// Room around the document area in workbook mode: on the left, top and right
// the area's 3-D frame (5 pixels out) inside the workbook's own edge; below it
// the tabs (the gap, the active tab) and a line below them.
constexpr int kAreaMargin = kClientFrameDistance + 2;
// The bottom margin must hold the active tab, which is kActiveTabExtraHeight taller than the rest,
// plus the 2-pixel line below the tabs.
constexpr int kStripHeight = kTabGap + kTabHeight + kActiveTabExtraHeight + 2;

// Keeps the outline's point order, since DrawTab and DrawTabContent pick points by index.
QPolygon ToPolygon(const TabPolygon& outline) {
  QPolygon polygon;
  for (const TabPoint& p : outline) polygon << QPoint(p.x, p.y);
  return polygon;
}

}  // namespace

// The strip: all of the document area's window outside the area itself (its
// shape leaves the area out), where the frame around the area and the tabs
// below it are painted; it passes the mouse and tool tips to the workbook.
class KitWorkbook::Strip : public QWidget {
 public:
  Strip(KitWorkbook* workbook, QWidget* parent) : QWidget(parent), workbook_(workbook) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    workbook_->Paint(p);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Activation happens on the press itself; the release only ends the 1-pixel pressed shift,
    // wherever the mouse is then.
    if (event->button() == Qt::LeftButton) workbook_->PressAt(event->position().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) workbook_->Release();
  }
  // Returning true in both branches keeps QWidget from handling the tool tip itself. Passing the
  // tab's bounding rect hides the tip once the mouse leaves that tab.
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = workbook_->ToolTipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      KitMDIChildWnd* sheet = workbook_->WorksheetAt(help->pos());
      QToolTip::showText(help->globalPos(), tip, this, workbook_->TabPolygonOf(sheet).boundingRect());
    }
    return true;
  }

 private:
  KitWorkbook* workbook_;
};

// The base class owns the new KitWorkbookClient and hands it back through MdiArea(), so the cast
// holds. Bar windows are made as KitControlBarWorksheet, so they get tabs too.
KitWorkbook::KitWorkbook(QWidget* parent) : KitMDIFrameWnd(new KitWorkbookClient, parent) {
  client_ = static_cast<KitWorkbookClient*>(MdiArea());
  SetBarChildClass([] { return new KitControlBarWorksheet; });
  tabFont_ = QFont(QStringLiteral("DejaVu Sans"));
  tabFont_.setPixelSize(14);
  tabFont_.setWeight(QFont::Normal);
  // The strip is a child of the area window, not of the viewport. Its coordinates therefore match
  // AreaRect's, and it stays hidden until workbook mode is turned on.
  strip_ = new Strip(this, client_);
  strip_->hide();
  connect(client_, &QMdiArea::subWindowActivated, strip_, gui::Guarded([this] { strip_->update(); }));
  connect(&gui::SystemColors::Instance(), &gui::SystemColors::changed, strip_, gui::Guarded([this] { strip_->update(); }));
}

KitWorkbook::~KitWorkbook() {
  // The area deletes its windows after this part of the workbook is gone:
  // from here on they leave no trace in it.
  closing_ = true;
  // Cuts the goingAway connections made in AddWorksheet, so the area deleting its windows later
  // cannot call back into this object.
  for (const QPointer<KitMDIChildWnd>& sheet : worksheets_)
    if (sheet) disconnect(sheet, nullptr, this, nullptr);
  worksheets_.clear();
  // Deleted here rather than left to its parent, the area window, which would delete it later
  // while it still points at this workbook.
  delete strip_;
  strip_ = nullptr;
}

QWidget* KitWorkbook::TabStrip() const { return strip_; }

// ---- Worksheets ----------------------------------------------------------------------------------

QList<KitMDIChildWnd*> KitWorkbook::Worksheets() const {
  // Entries whose window is already deleted are null QPointers and are skipped.
  QList<KitMDIChildWnd*> sheets;
  for (const QPointer<KitMDIChildWnd>& sheet : worksheets_)
    if (sheet) sheets.append(sheet);
  return sheets;
}

QList<KitMDIChildWnd*> KitWorkbook::VisibleWorksheets() const {
  QList<KitMDIChildWnd*> sheets;
  for (KitMDIChildWnd* sheet : Worksheets())
    if (!sheet->isHidden()) sheets.append(sheet);
  return sheets;
}

// Counts hidden worksheets too. A null or foreign pointer gives -1, which the event filter relies
// on for objects that are not sub-windows.
int KitWorkbook::IndexOf(const QMdiSubWindow* sheet) const {
  const QList<KitMDIChildWnd*> sheets = Worksheets();
  for (qsizetype i = 0; i < sheets.size(); ++i)
    if (sheets[i] == sheet) return static_cast<int>(i);
  return -1;
}

// The place among visible worksheets is the tab's position, so hidden ones leave no gap.
int KitWorkbook::VisibleIndexOf(const KitMDIChildWnd* sheet) const {
  return static_cast<int>(VisibleWorksheets().indexOf(const_cast<KitMDIChildWnd*>(sheet)));
}

// A duplicate add is ignored, so a worksheet added twice still gets only one tab and one goingAway
// connection.
void KitWorkbook::AddWorksheet(KitMDIChildWnd* sheet) {
  if (closing_ || IndexOf(sheet) >= 0) return;
  worksheets_.append(sheet);
  connect(sheet, &KitMDIChildWnd::goingAway, this, [this](KitMDIChildWnd* gone) { RemoveWorksheet(gone); });
  RecomputeTabWidth();
}

void KitWorkbook::RemoveWorksheet(KitMDIChildWnd* sheet) {
  if (closing_) return;
  // Removes any entries that have already gone null along with `sheet`.
  worksheets_.removeIf([sheet](const QPointer<KitMDIChildWnd>& s) { return !s || s.data() == sheet; });
  if (pressed_ == sheet) pressed_ = nullptr;
  RecomputeTabWidth();
}

// Only visible worksheets share the viewport width.
void KitWorkbook::RecomputeTabWidth() {
  tabWidth_ = toolkit::TabWidth(client_->viewport()->width(), static_cast<int>(VisibleWorksheets().size()));
  if (strip_) strip_->update();
}

// A bar window or document window that is not in the list gives null, so no tab is drawn as
// active.
KitMDIChildWnd* KitWorkbook::ActiveWorksheet() const {
  KitMDIChildWnd* active = ActiveFrame();
  return active && IndexOf(active) >= 0 ? active : nullptr;
}

// ---- Mode and layout -----------------------------------------------------------------------------

void KitWorkbook::SetWorkbookMode(bool on) {
  // Margins come first because PlaceStrip reads the viewport geometry that they change. Turning
  // the mode off restores the full-size viewport and hides the strip.
  workbookMode_ = on;
  client_->SetMargins(on ? QMargins(kAreaMargin, kAreaMargin, kAreaMargin, kStripHeight) : QMargins());
  strip_->setVisible(on);
  PlaceStrip();
  RecomputeTabWidth();
}

void KitWorkbook::SetShowIcons(bool on) {
  showIcons_ = on;
  strip_->update();
}

void KitWorkbook::PlaceStrip() {
  // The geometry starts at (0, 0) of the area window, so strip and area-window coordinates are the
  // same.
  strip_->setGeometry(client_->rect());
  // The viewport is cut out of the mask, so the documents stay visible and receive their own
  // input.
  strip_->setMask(QRegion(client_->rect()).subtracted(QRegion(AreaRect())));
  strip_->raise();
}

QRect KitWorkbook::AreaRect() const { return client_->viewport()->geometry(); }

// Skips the strip work when the layout rect is unchanged since the last pass.
void KitWorkbook::RecalcLayout() {
  KitMDIFrameWnd::RecalcLayout();
  if (!workbookMode_ || !strip_) return;
  const QRect clientRect = LayoutRect();
  if (clientRect == lastClientRect_) return;
  lastClientRect_ = clientRect;
  PlaceStrip();
  RecomputeTabWidth();
}

// The watched object is always passed on to the base class, whatever was done here.
bool KitWorkbook::eventFilter(QObject* watched, QEvent* event) {
  if (!closing_ && client_) {
    switch (event->type()) {
      case QEvent::ChildAdded:
        // A window entering the area joins the workbook when it is a worksheet.
        if (watched == client_->viewport()) {
          QObject* child = static_cast<QChildEvent*>(event)->child();
          if (IsWorksheet(child)) AddWorksheet(static_cast<KitMDIChildWnd*>(child));
        }
        break;
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowTitleChange:
      case QEvent::WindowIconChange:
        // A worksheet shown or hidden changes the number of tabs. A title or icon change only
        // needs a redraw, which RecomputeTabWidth also does.
        if (IndexOf(qobject_cast<QMdiSubWindow*>(watched)) >= 0) RecomputeTabWidth();
        break;
      case QEvent::Resize:
        if (watched == client_->viewport()) {
          PlaceStrip();
          RecomputeTabWidth();
        }
        break;
      default:
        break;
    }
  }
  return KitMDIFrameWnd::eventFilter(watched, event);
}

// ---- Tabs ----------------------------------------------------------------------------------------

QPolygon KitWorkbook::TabPolygonOf(const KitMDIChildWnd* sheet) const {
  // A hidden or unknown worksheet has no tab.
  const int place = VisibleIndexOf(sheet);
  if (place < 0) return {};
  // Below the document area, from its left edge.
  const QRect area = AreaRect();
  // Tabs start on the first row below the viewport: for a viewport with top 10 and height 200,
  // bottom() is 209 and the tabs start at y 210.
  return ToPolygon(TabOutline(place, tabWidth_, area.left(), area.bottom() + 1, sheet == ActiveWorksheet()));
}

TabContent KitWorkbook::ContentOf(const KitMDIChildWnd* sheet, const QPolygon& tab) const {
  TabPolygon outline;
  // Copies as many points back as a TabPolygon holds, so `tab` must be a full outline from
  // TabOutline.
  for (std::size_t i = 0; i < outline.size(); ++i) outline[i] = {tab[static_cast<int>(i)].x(), tab[static_cast<int>(i)].y()};
  return TabContentOf(outline, !TabIcon(sheet).isNull());
}

QString KitWorkbook::TabLabel(const KitMDIChildWnd* sheet) const { return sheet->DocumentTitle(); }

// A worksheet without a tab keeps its whole label.
QString KitWorkbook::ShownLabel(const KitMDIChildWnd* sheet) const {
  const QPolygon polygon = TabPolygonOf(sheet);
  if (polygon.isEmpty()) return TabLabel(sheet);
  const TabContent content = ContentOf(sheet, polygon);
  const QFontMetrics metrics(tabFont_);
  // The label is cut in UTF-32, so cuts fall between code points, and each candidate is measured
  // with the tab font.
  const std::u32string shown =
      ShortenLabel(TabLabel(sheet).toStdU32String(), content.labelRight - content.labelLeft,
                   [&](const std::u32string& text) { return metrics.horizontalAdvance(QString::fromStdU32String(text)); });
  return QString::fromStdU32String(shown);
}

QPixmap KitWorkbook::TabIcon(const KitMDIChildWnd* sheet) const {
  if (!showIcons_ || sheet->windowIcon().isNull()) return {};
  return sheet->windowIcon().pixmap(kTabIconSize, kTabIconSize);
}

void KitWorkbook::SetTabIcon(KitMDIChildWnd* sheet, const QIcon& icon, bool redraw) {
  // Only the sheet's signals are blocked; the event filter still sees the icon change event. With
  // `redraw` false, the strip keeps its old picture until something else updates it.
  const QSignalBlocker quiet(sheet);
  sheet->setWindowIcon(icon);
  if (redraw) strip_->update();
}

KitMDIChildWnd* KitWorkbook::WorksheetAt(const QPoint& point) const {
  // The active tab is drawn over its neighbours, so it is hit-tested first and wins where tabs
  // overlap.
  KitMDIChildWnd* active = ActiveWorksheet();
  if (active && TabPolygonOf(active).containsPoint(point, Qt::OddEvenFill)) return active;
  for (KitMDIChildWnd* sheet : VisibleWorksheets())
    if (sheet != active && TabPolygonOf(sheet).containsPoint(point, Qt::OddEvenFill)) return sheet;
  return nullptr;
}

QString KitWorkbook::ToolTipAt(const QPoint& point) const {
  const KitMDIChildWnd* sheet = workbookMode_ ? WorksheetAt(point) : nullptr;
  if (!sheet || LabelFits(sheet)) return {};
  return TabLabel(sheet);
}

void KitWorkbook::PressAt(const QPoint& point) {
  if (!workbookMode_) return;
  KitMDIChildWnd* sheet = WorksheetAt(point);
  // A press on empty space or on the active tab does nothing. pressed_ is set before activating,
  // so the redraw shows the pressed shift.
  if (!sheet || sheet == ActiveWorksheet()) return;
  pressed_ = sheet;
  strip_->update();
  client_->setActiveSubWindow(sheet);
}

void KitWorkbook::Release() {
  pressed_ = nullptr;
  strip_->update();
}

// ---- Painting ------------------------------------------------------------------------------------

void KitWorkbook::Paint(QPainter& p) const {
  // Outside the document area: the button face within raised edges (the shape keeps the area itself out).
  const QRect r = strip_->rect();
  // The face is filled even outside workbook mode or with no worksheets; the edges and tabs are
  // drawn only when both are present.
  p.fillRect(r, GetSysColor(gui::COLOR_BTNFACE));
  if (!workbookMode_ || Worksheets().isEmpty()) return;
  p.setPen(GetSysColor(gui::COLOR_BTNHIGHLIGHT));
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.drawLine(r.topLeft(), r.topRight());
  p.setPen(GetSysColor(gui::COLOR_BTNSHADOW));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  // The tabs behind the area's frame, then the frame, then the active tab in front of it.
  const KitMDIChildWnd* active = ActiveWorksheet();
  for (const KitMDIChildWnd* sheet : VisibleWorksheets())
    if (sheet != active) DrawTab(p, sheet);
  DrawClientBorder(p);
  if (active && !active->isHidden()) DrawTab(p, active);
}

void KitWorkbook::DrawClientBorder(QPainter& p) const {
  // A sunken 3-D frame 5 pixels outside the document area; its lower edge is
  // the double line above the tabs.
  const QRect outer =
      AreaRect().adjusted(-kClientFrameDistance, -kClientFrameDistance, kClientFrameDistance, kClientFrameDistance);
  // Draws the top and left sides in the first color and the bottom and right sides in the second.
  const auto edge = [&p](const QRect& r, int topLeft, int bottomRight) {
    p.setPen(GetSysColor(topLeft));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(GetSysColor(bottomRight));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  };
  // The outer ring is shadow over highlight and the inner ring is dark shadow over light, which
  // gives a 2-pixel sunken edge.
  edge(outer, gui::COLOR_BTNSHADOW, gui::COLOR_BTNHIGHLIGHT);
  edge(outer.adjusted(1, 1, -1, -1), gui::COLOR_3DDKSHADOW, gui::COLOR_3DLIGHT);
}

// The fill is drawn without a pen so that the edge lines drawn afterwards are not covered.
void KitWorkbook::DrawTab(QPainter& p, const KitMDIChildWnd* sheet) const {
  const QPolygon tab = TabPolygonOf(sheet);
  if (tab.isEmpty()) return;
  p.setPen(Qt::NoPen);
  p.setBrush(GetSysColor(gui::COLOR_BTNFACE));
  p.drawPolygon(tab);
  p.setBrush(Qt::NoBrush);
  // White on the left edge, black on the lower and right ones with a shadow line inside them.
  p.setPen(GetSysColor(gui::COLOR_BTNHIGHLIGHT));
  p.drawPolyline(QPolygon({tab[0], tab[1], tab[2]}));
  p.setPen(GetSysColor(gui::COLOR_WINDOWFRAME));
  p.drawPolyline(QPolygon({tab[2], tab[3], tab[4], tab[5]}));
  p.setPen(GetSysColor(gui::COLOR_BTNSHADOW));
  // The shadow line runs 1 pixel inside the dark lower and right edges, for example the right edge
  // moved 1 pixel to the left.
  p.drawPolyline(QPolygon({tab[2] + QPoint(1, -1), tab[3] + QPoint(0, -1), tab[4] + QPoint(-1, 0), tab[5] + QPoint(-1, 0)}));
  DrawTabContent(p, sheet, tab);
}

void KitWorkbook::DrawTabContent(QPainter& p, const KitMDIChildWnd* sheet, const QPolygon& tab) const {
  const QPixmap icon = TabIcon(sheet);
  const TabContent content = ContentOf(sheet, tab);
  // A pressed tab shifts its icon and label 1 pixel right and 1 pixel down.
  const int pressedShift = sheet == pressed_ ? 1 : 0;
  if (!icon.isNull()) p.drawPixmap(content.icon.x + pressedShift, content.icon.y + pressedShift, icon);
  p.setFont(tabFont_);
  p.setPen(GetSysColor(gui::COLOR_BTNTEXT));
  // The width is clamped at 0 when the label's room is negative; the height runs from the tab's
  // top point to its bottom point.
  const QRect text(content.labelLeft + pressedShift, tab[0].y() + pressedShift,
                   std::max(0, content.labelRight - content.labelLeft), tab[3].y() - tab[0].y());
  p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, ShownLabel(sheet));
}

}  // namespace ostrane::toolkit
