/*
 * A bar manager tied to one frame, which it holds without owning. Its state, type and bar-making
 * hooks do nothing by default.
 */
#include "toolkit/toolbars/KitControlBarManager.h"

#include "toolkit/frame/KitFrameWnd.h"
#include "toolkit/state/KitControlBarInfo.h"

namespace ostrane::toolkit {

KitControlBarManager::KitControlBarManager(KitFrameWnd* frame) : frame_(frame) {}

KitControlBarManager::~KitControlBarManager() {
  // The frame's pointer is cleared only while the frame still exists and still points to this
  // manager.
  if (KitFrameWnd* frame = frame_; frame && frame->GetControlBarManager() == this)
    frame->SetControlBarManager(nullptr);
}

// The base loads and saves nothing; both calls return at once.
void KitControlBarManager::LoadState(const std::string&) {}
void KitControlBarManager::SaveState(const std::string&) {}
int KitControlBarManager::BarTypeId(const ControlBar*) const { return 0; }
// The base gives no extension for any kind and makes no missing bar.
std::unique_ptr<KitControlBarInfoEx> KitControlBarManager::CreateInfoEx(int) const { return nullptr; }
ControlBar* KitControlBarManager::CreateMissingBar(const KitControlBarInfo&) { return nullptr; }

}  // namespace ostrane::toolkit
