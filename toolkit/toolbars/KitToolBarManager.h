#pragma once

// The manager of a frame's custom toolbars. It holds the images every toolbar
// shows, the definitions of the default toolbars (made when no saved state
// brings toolbars), the look switches (tool tips, fly-by, cool look, large
// buttons) that it keeps in the profile, the style map that gives buttons of
// some commands their own kind and style, and the customisation mode. It makes
// user toolbars, finds the toolbar under a screen rectangle and announces
// toolbars shown, hidden, made, destroyed and their selection changing.

#include "toolkit/toolbars/KitControlBarManager.h"
#include "toolkit/toolbars/KitToolBarButton.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

namespace ostrane::toolkit {

class KitCustomToolBar;

// Codes of the manager's barNotify signal.
enum BarNotifyCode { kBarShown = 0, kBarHidden = 1, kBarCreated = 2, kBarDestroyed = 3, kBarSelectionChanged = 4 };

struct ToolBarDefinition {
  int id = 0;
  QString title;
  std::vector<int> buttons;  // 0 for a separator
  unsigned alignment = 0;    // CBRS_ALIGN_* the toolbar may dock to
  int dockBarId = 0;
  int besideId = 0;          // the toolbar it docks beside; 0 for none
  bool docked = true;
  bool visible = true;
};

class KitToolBarManager : public KitControlBarManager {
  Q_OBJECT

 public:
  explicit KitToolBarManager(KitFrameWnd* frame);
  ~KitToolBarManager() override;

  void AddToolBarDefinition(int id, const QString& title, std::vector<int> buttons, unsigned alignment, int dockBarId,
                            int besideId, bool docked, bool visible);
  const std::vector<ToolBarDefinition>& Definitions() const { return definitions_; }

  // Loads the images named `normal` (`<name>.toolbar` and `<name>.bmp`) and
  // remembers `large` for the large buttons; false, the images unchanged, when
  // they cannot be read.
  bool LoadButtonImages(const QString& normal, const QString& large = {});
  const QPixmap& Images() const { return images_; }
  const std::vector<int>& ImageIds() const { return imageIds_; }
  QSize ImageSize() const { return imageSize_; }

  void SetButtonStyleMap(const ButtonStyleMapEntry* map) { styleMap_ = map; }
  const ButtonStyleMapEntry* ButtonStyleMap() const { return styleMap_; }
  // A button for command `id`, of the kind and style the style map gives it.
  std::unique_ptr<KitToolBarButton> CreateButton(int id) const;

  // Sets or clears `bits` (0x100 cool borders, 0x200 gripper) in every toolbar's extended style.
  void SetCoolLook(bool on, unsigned bits = KBS_COOL_BORDERS | KBS_GRIPPER);
  bool CoolLook() const { return coolLook_; }
  void SetToolTips(bool on);
  bool ToolTips() const { return toolTips_; }
  bool FlyBy() const { return flyBy_; }
  // False when the images for the new size cannot be loaded (nothing changes then).
  bool SetLargeButtons(bool on);
  bool LargeButtons() const { return largeButtons_; }
  void SetCustomizeMode(bool on);
  bool CustomizeMode() const { return customizeMode_; }

  // Section "<prefix>-ToolBarManager": "ToolTips", "CoolLook", "LargeButtons".
  void LoadState(const std::string& prefix) override;
  void SaveState(const std::string& prefix) override;
  int BarTypeId(const ControlBar* bar) const override;
  std::unique_ptr<KitControlBarInfoEx> CreateInfoEx(int typeId) const override;
  ControlBar* CreateMissingBar(const KitControlBarInfo& record) override;

  // Makes the default toolbars from the definitions.
  virtual void CreateDefaultToolBars();
  // A floating-ready user toolbar with the lowest free identifier from 0xE820
  // ("ToolBar<n>" unless titled); null when every identifier below 0xE900 is taken.
  KitCustomToolBar* CreateUserToolBar(const QString& title = {});
  // The first toolbar whose window (or floating frame) meets `screenRect`.
  KitCustomToolBar* ToolBarAt(const QRect& screenRect) const;
  // The definition of default toolbar `id`, for resetting it; null when none.
  const ToolBarDefinition* ResetToolBar(int id) const;
  // The frame's custom toolbars in its bar order.
  QList<KitCustomToolBar*> ToolBars() const;

  // Every button of command `id` in every toolbar checked or not.
  void SetButtonsChecked(int id, bool checked);
  QRect LastCommandRect() const { return lastCommandRect_; }
  void SetLastCommandRect(const QRect& rect) { lastCommandRect_ = rect; }
  KitCustomToolBar* SelectedToolBar() const;
  void ClearSelection();
  // Makes `index` of `toolbar` the one selected button of all toolbars.
  void SelectButton(KitCustomToolBar* toolbar, int index);

  // While customising, the frame's enabled windows other than its bars are
  // disabled; leaving enables those of them that still exist. Either does
  // nothing when already in that state.
  void EnterCustomizing();
  void LeaveCustomizing();
  bool Customizing() const { return customizing_; }
  // The open customisation dialog (a button dropped on it stays where it was), or null.
  void SetCustomizeDialog(QWidget* dialog) { customizeDialog_ = dialog; }
  QWidget* CustomizeDialog() const { return customizeDialog_; }

  void Notify(int toolbarId, int code) { emit barNotify(toolbarId, code); }

 signals:
  void barNotify(int toolbarId, int code);

 protected:
  // A new, not yet created toolbar object: a KitCustomToolBar here; a program
  // whose toolbars are of its own kind makes them here.
  virtual KitCustomToolBar* NewToolBarObject() const;

 private:
  bool LoadImages(const QString& name);
  void Adopt(KitCustomToolBar* toolbar);
  KitCustomToolBar* MakeToolBar(int id, const QString& title, unsigned alignment);
  void GiveImages(KitCustomToolBar* toolbar) const;

  std::vector<ToolBarDefinition> definitions_;
  const ButtonStyleMapEntry* styleMap_ = nullptr;  // the caller's
  QPixmap images_;
  std::vector<int> imageIds_;
  QSize imageSize_{16, 15};
  QString normalName_;
  QString largeName_;
  bool toolTips_ = true;
  bool flyBy_ = true;
  bool coolLook_ = false;
  bool largeButtons_ = false;
  bool customizeMode_ = false;
  QRect lastCommandRect_;
  bool customizing_ = false;
  QList<QPointer<QWidget>> disabledWhileCustomizing_;
  QPointer<QWidget> customizeDialog_;
};

}  // namespace ostrane::toolkit
