/*
 * A CommandMap runs commands registered by identifier and reports their state, answering false for
 * any command it has no handler for.
 */
#include "toolkit/frame/CommandRouting.h"

namespace ostrane::toolkit {

bool CommandMap::RunCommand(int id) {
  auto it = commands_.find(id);
  if (it == commands_.end()) return false;
  Handler handler = it.value();  // a copy: the handler may replace itself
  handler();
  return true;
}

bool CommandMap::UpdateCommand(CommandState& state) {
  const bool hasCommand = commands_.contains(state.id);
  auto it = updates_.find(state.id);
  if (it == updates_.end()) {
    if (!hasCommand) return false;
    state.enabled = true;
    return true;
  }
  // Starts enabled, so a state handler only has to disable.
  state.enabled = true;
  StateHandler handler = it.value();
  handler(state);
  return true;
}

}  // namespace ostrane::toolkit
