#pragma once

// An MDI frame whose documents are worksheets, each with a tab in a strip
// below the document area while workbook mode is on: a click on a tab
// activates its worksheet, the active tab is drawn larger and in front, each
// tab shows its worksheet's icon and title (cut, with the whole title as its
// tool tip, when too long). Worksheets join when they enter the area and leave
// when they are destroyed; hidden ones have no tab. Bars made windows of a
// workbook are worksheets too.

#include "toolkit/mdi/KitMDIFrameWnd.h"
#include "toolkit/mdi/WorkbookTabs.h"

#include <QFont>
#include <QPointer>
#include <QPolygon>

class QMdiSubWindow;
class QPainter;

namespace ostrane::toolkit {

class KitWorkbookClient;

class KitWorkbook : public KitMDIFrameWnd {
  Q_OBJECT

 public:
  explicit KitWorkbook(QWidget* parent = nullptr);
  ~KitWorkbook() override;

  // The strip is shown and answers the mouse only in workbook mode (off after construction).
  void SetWorkbookMode(bool on);
  bool WorkbookMode() const { return workbookMode_; }
  void SetShowIcons(bool on);
  bool ShowIcons() const { return showIcons_; }

  KitWorkbookClient* Client() const { return client_; }
  // The document area's window outside the area: the frame around the area
  // and the tabs below it; its coordinates are the window's.
  QWidget* TabStrip() const;
  // The document area (the documents' viewport) in the area window's coordinates.
  QRect AreaRect() const;
  QFont TabFont() const { return tabFont_; }

  // In the order they joined.
  QList<KitMDIChildWnd*> Worksheets() const;
  // A worksheet's place among all (its tab index), or -1.
  int IndexOf(const QMdiSubWindow* sheet) const;
  int TabWidth() const { return tabWidth_; }
  // The worksheet whose tab is drawn as the active one, or null.
  KitMDIChildWnd* ActiveWorksheet() const;

  // A worksheet's tab outline in the strip's coordinates; empty for a hidden one.
  virtual QPolygon TabPolygonOf(const KitMDIChildWnd* sheet) const;
  // The title of the worksheet's active document, else its window title.
  virtual QString TabLabel(const KitMDIChildWnd* sheet) const;
  // The label as drawn: shortened to the tab's room.
  QString ShownLabel(const KitMDIChildWnd* sheet) const;
  virtual bool LabelFits(const KitMDIChildWnd* sheet) const { return ShownLabel(sheet) == TabLabel(sheet); }
  // The worksheet's icon, or none when icons are not shown.
  virtual QPixmap TabIcon(const KitMDIChildWnd* sheet) const;
  virtual void SetTabIcon(KitMDIChildWnd* sheet, const QIcon& icon, bool redraw);
  // The worksheet whose tab lies under a point of the strip (the active tab first), or null.
  KitMDIChildWnd* WorksheetAt(const QPoint& point) const;
  // The tool tip over a point of the strip: a cut label's whole text, else empty.
  QString ToolTipAt(const QPoint& point) const;
  // The worksheet whose tab is held down, or null.
  KitMDIChildWnd* PressedWorksheet() const { return pressed_; }

  void RecalcLayout() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

  virtual void AddWorksheet(KitMDIChildWnd* sheet);
  // Called while the window is being destroyed, still a KitMDIChildWnd.
  virtual void RemoveWorksheet(KitMDIChildWnd* sheet);
  virtual void DrawTab(QPainter& painter, const KitMDIChildWnd* sheet) const;
  // The tab's icon and label inside its outline `tab`.
  virtual void DrawTabContent(QPainter& painter, const KitMDIChildWnd* sheet, const QPolygon& tab) const;
  virtual void DrawClientBorder(QPainter& painter) const;
  // Where the icon and the label go in the worksheet's tab.
  virtual TabContent ContentOf(const KitMDIChildWnd* sheet, const QPolygon& tab) const;

 private:
  class Strip;
  friend class Strip;

  // The tab width again for the visible worksheets and the area's width; the strip is redrawn.
  void RecomputeTabWidth();
  void PlaceStrip();
  int VisibleIndexOf(const KitMDIChildWnd* sheet) const;
  QList<KitMDIChildWnd*> VisibleWorksheets() const;

  void Paint(QPainter& painter) const;
  void PressAt(const QPoint& point);
  void Release();

  KitWorkbookClient* client_;
  Strip* strip_ = nullptr;
  QList<QPointer<KitMDIChildWnd>> worksheets_;
  bool workbookMode_ = false;
  bool showIcons_ = true;
  bool closing_ = false;
  QFont tabFont_;
  int tabWidth_ = kInitialTabWidth;
  QRect lastClientRect_;
  QPointer<KitMDIChildWnd> pressed_;
};

}  // namespace ostrane::toolkit
