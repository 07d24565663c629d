#pragma once

// The customisation pages of a frame's toolbars in a modeless tab sheet with a
// "Close" button: modeless, because the toolbars stay usable while it is open —
// their buttons are dragged about meanwhile. Open() does what opening the
// pages takes: the manager gets the sheet as its customisation dialog, the
// frame's other windows are disabled (customising) and the toolbars go into
// customisation mode; closing undoes all of it and, unless the sheet was
// cancelled (Escape, the window's close), applies the options once more.

#include <QDialog>
#include <QList>
#include <QPointer>

class QTabWidget;

namespace ostrane::toolkit {

class KitCustomizePage;
class KitToolBarManager;

class KitCustomizeSheet : public QDialog {
  Q_OBJECT

 public:
  // The result of the Close button.
  static constexpr int kClosed = 0x5068;

  // Opens the sheet with the toolbars and options pages over the manager's frame;
  // it deletes itself when closed.
  static KitCustomizeSheet* Open(KitToolBarManager* manager);

  explicit KitCustomizeSheet(KitToolBarManager* manager, QWidget* parent = nullptr);

  // Adds a page; the pages hear of each other's look changes.
  void AddPage(KitCustomizePage* page);
  QTabWidget* Tabs() const { return tabs_; }

  void done(int result) override;

 private:
  QPointer<KitToolBarManager> manager_;
  QTabWidget* tabs_;
  QList<KitCustomizePage*> pages_;
  bool finished_ = false;
};

}  // namespace ostrane::toolkit
