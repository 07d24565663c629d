#pragma once

// The container's user-interface seam and durations, in force inside the
// library while at least one control that was given them lives. The library
// carries its own copy of the GUI platform layer, whose seam would otherwise
// be a QtUi of its own that the container's tests could not answer.

namespace ostrane::gui {
class UiSeam;
struct Durations;
}  // namespace ostrane::gui

namespace ostrane::falkrin {

class HostServices {
 public:
  HostServices() = default;
  ~HostServices();  // lets go of what Attach installed
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // Installs `ui` and `durations` (null: leaves the library's own) unless some
  // control installed them already; once per holder.
  void Attach(gui::UiSeam* ui, const gui::Durations* durations);

 private:
  bool attached_ = false;
};

}  // namespace ostrane::falkrin
