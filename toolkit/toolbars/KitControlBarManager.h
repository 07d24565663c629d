#pragma once

// What a frame's bar manager answers for its bars: it loads and saves its own
// settings in the profile, tells a bar's kind for the saved state, makes the
// extension a kind adds to a bar's record, and makes a bar that a saved state
// names but the frame does not have. This base manages nothing; the toolbar
// manager builds on it. The frame does not own its manager.

#include <QObject>
#include <QPointer>

#include "toolkit/frame/KitFrameWnd.h"

#include <memory>
#include <string>

namespace ostrane::toolkit {

class ControlBar;
class KitControlBarInfo;
class KitControlBarInfoEx;
class KitFrameWnd;

class KitControlBarManager : public QObject {
  Q_OBJECT

 public:
  explicit KitControlBarManager(KitFrameWnd* frame);
  ~KitControlBarManager() override;

  KitFrameWnd* Frame() const { return frame_; }

  virtual void LoadState(const std::string& prefix);
  virtual void SaveState(const std::string& prefix);
  // The kind of `bar` for its saved record; 0 for a bar that adds nothing.
  virtual int BarTypeId(const ControlBar* bar) const;
  // The extension a record of kind `typeId` carries; null when it has none.
  virtual std::unique_ptr<KitControlBarInfoEx> CreateInfoEx(int typeId) const;
  // A bar for a record the frame has no bar for; null when it cannot make one.
  virtual ControlBar* CreateMissingBar(const KitControlBarInfo& record);

 private:
  QPointer<KitFrameWnd> frame_;
};

}  // namespace ostrane::toolkit
