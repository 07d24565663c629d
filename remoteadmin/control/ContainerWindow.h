#pragma once

// The container's window: it finds the Falkrin control through the class
// keys, loads its library from the registered path, creates the control,
// hosts its widget and keeps its properties in the user's profile. Without a
// registration it says so in the window.

#include "platform/com/ClassRegistry.h"
#include "platform/com/ControlWidget.h"
#include "platform/com/Dispatch.h"
#include "platform/com/PropertyBag.h"

#include <QMainWindow>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace ostrane::falkrin {

// The file the container keeps the control's properties in.
std::filesystem::path ContainerPropertiesFile();

class ContainerWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `ui` and `durations` are handed to the control (null: the control's own).
  explicit ContainerWindow(gui::UiSeam* ui = nullptr, const gui::Durations* durations = nullptr,
                           QWidget* parent = nullptr);
  ~ContainerWindow() override;

  // The hosted control's dispatch interface; null when none could be created.
  com::IDispatch* Control() const { return dispatch_.get(); }
  QWidget* ControlWidget() const { return widget_; }
  const com::ControlLibrary* Library() const { return library_.get(); }
  // Saves the control's properties when they changed. When the file cannot be
  // written it says so in a box with the reason and returns false; the
  // properties stay marked changed, so a later save tries again.
  bool SaveProperties();
  // Lets the control go (saving its properties first) and, when it says it may, the library.
  void ReleaseControl();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The reason the control is missing, or empty when it runs.
  QString HostControl(gui::UiSeam* ui, const gui::Durations* durations);
  void LoadProperties();
  // Why the properties could not be written to the file, or nothing when they were.
  std::optional<std::string> WriteProperties(const std::string& text);
  void OnProperties();

  QLabel* notice_;
  std::unique_ptr<com::ControlLibrary> library_;
  com::ComPtr<com::IDispatch> dispatch_;
  com::ComPtr<com::IControlWidget> control_;
  com::ComPtr<com::IPersistPropertyBag> persist_;
  QWidget* widget_ = nullptr;
};

}  // namespace ostrane::falkrin
