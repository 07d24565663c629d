#pragma once

// Commands of a frame's menus and toolbars, by identifier. A command target
// runs the commands it has a handler for and says what state they are in
// (enabled, checked). A frame asks a chain of targets in order, its own last;
// a command no target handles is disabled.

#include <QHash>
#include <QString>

#include <functional>

namespace ostrane::toolkit {

// A command's state as its state handler sets it.
struct CommandState {
  int id = 0;
  bool enabled = true;
  int check = -1;  // -1 not a check command; 0 unchecked, 1 checked, 2 indeterminate
  void Enable(bool on = true) { enabled = on; }
  void SetCheck(int state) { check = state; }
};

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // Runs command `id`; false when this target has no handler for it.
  virtual bool RunCommand(int id) = 0;
  // Fills `state` for its command; false when this target does not handle it.
  virtual bool UpdateCommand(CommandState& state) = 0;
};

// Handlers registered by identifier.
class CommandMap : public CommandTarget {
 public:
  using Handler = std::function<void()>;
  using StateHandler = std::function<void(CommandState&)>;

  void OnCommand(int id, Handler handler) { commands_.insert(id, std::move(handler)); }
  void OnUpdate(int id, StateHandler handler) { updates_.insert(id, std::move(handler)); }

  bool RunCommand(int id) override;
  bool UpdateCommand(CommandState& state) override;

 private:
  QHash<int, Handler> commands_;
  QHash<int, StateHandler> updates_;
};

}  // namespace ostrane::toolkit
