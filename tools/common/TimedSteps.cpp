/*
 * Runs the appended entries in order. RunFrom executes consecutive unpaused steps at once. At the
 * first paused step it schedules that step on a single-shot timer bound to context_ and returns.
 * The timer's callback runs the step and resumes RunFrom at the next index. Finish clears running_
 * and calls done_.
 */
#include "tools/common/TimedSteps.h"

#include "platform/gui/Durations.h"
#include "platform/gui/SlotGuard.h"

#include <utility>

namespace ostrane::tools {

CTimedSteps& CTimedSteps::Then(std::chrono::milliseconds pause, Step step) {
  entries_.push_back({pause, std::move(step)});
  return *this;
}

void CTimedSteps::Start(std::function<void()> done) {
  done_ = std::move(done);
  running_ = true;
  RunFrom(0);
}

// Steps without a pause run together in one pass of the event loop.
void CTimedSteps::RunFrom(std::size_t index) {
  for (; index < entries_.size(); ++index) {
    if (entries_[index].pause.count() > 0) {
      gui::SingleShot(entries_[index].pause, context_, [this, index] {
        bool goOn = false;
        // If the step throws, GuardSlot reports the exception and goOn stays false, so the chain
        // finishes here.
        gui::GuardSlot([&] { goOn = entries_[index].step(); });
        if (goOn) {
          RunFrom(index + 1);
        } else {
          Finish();
        }
      });
      return;
    }
    bool goOn = false;
    gui::GuardSlot([&] { goOn = entries_[index].step(); });
    // A false step leaves the loop and goes on to the Finish below.
    if (!goOn) break;
  }
  // Also reached when every entry ran without a pause, or when there are none; then done runs
  // inside Start itself.
  Finish();
}

void CTimedSteps::Finish() {
  // Cleared before done_ runs, so done_ and anything it triggers already see Running() as false.
  running_ = false;
  if (done_) gui::GuardSlot(done_);
}

}  // namespace ostrane::tools
