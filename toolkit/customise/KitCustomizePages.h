#pragma once

// The pages on which the user customises a frame's toolbars while the toolbar
// manager is in customisation mode:
//  - the toolbars page: the custom toolbars in identifier order, checked while
//    shown (checking shows, unchecking hides, and the list follows the
//    manager's barNotify); the selected toolbar's name, editable for user
//    toolbars only and taken when the field is left; "Reset" puts a default
//    toolbar's buttons back, "Delete" ends a user toolbar; "New..." asks for a
//    name and floats a new user toolbar below the top dock bar's left end;
//  - the options page: tool tips, cool look and large buttons, applied at once.
// In this form of the pages a new toolbar leaves the pages open.
// Controls carry object names for tests and callers (see the constants below).

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace ostrane::toolkit {

class KitToolBarManager;

// The changes one page announces to the others (toolBarStyleChanging).
enum ToolBarStyleChange { kLargeButtonsChanging = 1, kCoolLookChanging = 2 };

class KitCustomizePage : public QWidget {
  Q_OBJECT

 public:
  explicit KitCustomizePage(KitToolBarManager* manager, QWidget* parent = nullptr);

  KitToolBarManager* Manager() const { return manager_; }
  // The pages close: the page stops following the manager; unless the pages
  // were cancelled it applies what it holds once more.
  virtual void Close(bool cancelled) { (void)cancelled; }

 public slots:
  // A sibling page changed the toolbars' look; nothing to redo here.
  virtual void OnToolBarStyleChanging(int change) { (void)change; }

 signals:
  void toolBarStyleChanging(int change);

 private:
  QPointer<KitToolBarManager> manager_;
};

class KitToolBarsPage : public KitCustomizePage {
  Q_OBJECT

 public:
  explicit KitToolBarsPage(KitToolBarManager* manager, QWidget* parent = nullptr);

  // Lists the frame's custom toolbars anew.
  void FillList();
  void Close(bool cancelled) override;

  QListWidget* List() const { return list_; }
  QListWidgetItem* ItemOf(int toolbarId) const;

 private:
  void OnBarNotify(int toolbarId, int code);
  void OnSelected();
  void OnItemChanged(QListWidgetItem* item);
  void OnNameEdited();
  void OnReset();
  void OnNew();
  void InsertItem(int toolbarId);
  int SelectedId() const;

  QListWidget* list_;
  QLineEdit* name_;
  QLabel* nameLabel_;
  QPushButton* reset_;
  QPushButton* new_;
  bool filling_ = false;
  QMetaObject::Connection notifications_;
};

class KitToolBarOptionsPage : public KitCustomizePage {
  Q_OBJECT

 public:
  explicit KitToolBarOptionsPage(KitToolBarManager* manager, QWidget* parent = nullptr);

  void Close(bool cancelled) override;

 private:
  void Apply();

  QCheckBox* toolTips_;
  QCheckBox* coolLook_;
  QCheckBox* largeButtons_;
};

}  // namespace ostrane::toolkit
