/*
 * Holds the process-wide pointer to the durations in force, starting at the built-in defaults.
 * ScopedDurations points it at its own copy and restores the previous pointer when it is
 * destroyed, so nested scopes must end in reverse order of creation.
 */
#include "platform/gui/Durations.h"

#include <QObject>
#include <QTimer>

#include <utility>

namespace ostrane::gui {
namespace {

const Durations kDefaults{};
const Durations* g_current = &kDefaults;

}  // namespace

const Durations& CurrentDurations() { return *g_current; }

ScopedDurations::ScopedDurations(const Durations& durations) : installed_(durations), previous_(g_current) {
  g_current = &installed_;
}

ScopedDurations::~ScopedDurations() { g_current = previous_; }

void SingleShot(milliseconds delay, QObject* context, std::function<void()> action) {
  QTimer::singleShot(delay, context, std::move(action));
}

}  // namespace ostrane::gui
