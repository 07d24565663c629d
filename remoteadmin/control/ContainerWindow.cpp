/*
 * A main window that hosts the Falkrin control through COM-style interfaces. It looks up the
 * registered class, loads the library, creates an instance, queries the widget and property-bag
 * interfaces, and embeds the widget. Properties are loaded from a file in the profile directory at
 * start. They are saved after the Properties verb and again on release, which runs both on close
 * and in the destructor. Any failure while hosting leaves only a notice in the window.
 */
#include "remoteadmin/control/ContainerWindow.h"

#include "remoteadmin/control/FalkrinIds.h"

#include "platform/base/Paths.h"
#include "platform/diag/IniFile.h"
#include "platform/gui/Ui.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ostrane::falkrin {

std::filesystem::path ContainerPropertiesFile() { return ProfileDir() / "falkrin-container" / "properties"; }

ContainerWindow::ContainerWindow(gui::UiSeam* ui, const gui::Durations* durations, QWidget* parent)
    : QMainWindow(parent) {
  setWindowTitle("Falkrin Container");
  setObjectName("falkrinContainer");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  notice_ = new QLabel(central);
  notice_->setObjectName("notice");
  layout->addWidget(notice_);
  setCentralWidget(central);

  // A non-empty result is the reason hosting failed; the window then gets no menu, and widget_ is
  // not laid out.
  QString problem = HostControl(ui, durations);
  if (!problem.isEmpty()) {
    notice_->setText(problem);
  } else {
    notice_->setText("Double-click the control to log in to the administration server.");
    layout->addWidget(widget_, 0, Qt::AlignLeft | Qt::AlignTop);
    QMenu* menu = menuBar()->addMenu("&Control");
    menu->addAction("&Properties...", this, [this] { OnProperties(); })
        ->setObjectName("properties");
    menu->addAction("&About Falkrin Control...", this,
                    [this] { dispatch_->Invoke(com::DISPID_ABOUTBOX, com::InvokeKind::Method, {}, nullptr); })
        ->setObjectName("about");
  }
  layout->addStretch();
  resize(360, 160);
}

// ReleaseControl also runs from closeEvent; a second call finds persist_ reset and saves nothing.
ContainerWindow::~ContainerWindow() { ReleaseControl(); }

QString ContainerWindow::HostControl(gui::UiSeam* ui, const gui::Durations* durations) {
  auto clsid = com::ClassOfProgId(kControlProgId);
  // A missing ProgID and a missing in-process server path both lead to the registration notice.
  auto path = clsid ? com::InprocServerOf(*clsid) : std::nullopt;
  if (!path) {
    return QString("The Falkrin control is not registered. Run falkrin-container --register, then start it again.");
  }
  // The library is kept as a member because the interface pointers need its code; ReleaseControl
  // resets it last.
  library_ = std::make_unique<com::ControlLibrary>(*path);
  if (!library_->Loaded()) return "The Falkrin control cannot be loaded: " + QString::fromStdString(library_->Error());
  com::HRESULT hr = library_->CreateInstance(com::Guid{*clsid}, com::IID_IDispatch, dispatch_.Receive());
  if (!com::Succeeded(hr)) {
    return "The Falkrin control cannot be created: " + QString::fromStdString(com::FormatHresult(hr));
  }
  control_ = com::ComPtr<com::IControlWidget>::Query(dispatch_.get(), com::IID_IControlWidget);
  persist_ = com::ComPtr<com::IPersistPropertyBag>::Query(dispatch_.get(), com::IID_IPersistPropertyBag);
  // Both interfaces are required; a control lacking either is not hosted.
  if (!control_ || !persist_) return "The Falkrin control lacks the interfaces a container needs.";
  // The control gets its host and its saved properties before it creates its widget.
  control_->SetHost(ui, durations);
  LoadProperties();
  control_->CreateWidget(this, &widget_);
  return {};
}

void ContainerWindow::LoadProperties() {
  std::ifstream in(ContainerPropertiesFile(), std::ios::binary);
  // With no file yet, InitNew gives the control its default properties.
  if (!in) {
    persist_->InitNew();
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  persist_->Load(com::PropertyBag::FromText(text.str()));
}

void ContainerWindow::OnProperties() {
  control_->DoVerb(com::OLEIVERB_PROPERTIES);
  // A changed property is kept at once, so the user hears now when it cannot be.
  SaveProperties();
}

bool ContainerWindow::SaveProperties() {
  // Nothing is written when no control is held or when IsDirty returns anything other than S_OK.
  if (!persist_ || persist_->IsDirty() != com::S_OK) return true;
  com::PropertyBag bag;
  // This first Save, with false, fills the bag for writing. The Save with true follows only once
  // the file is written, so a failed write never reaches it.
  persist_->Save(bag, false);
  if (auto problem = WriteProperties(bag.ToText())) {
    gui::MessageBox(this,
                    QString("The control's properties cannot be saved to %1: %2.")
                        .arg(QString::fromStdString(ContainerPropertiesFile().string()),
                             QString::fromStdString(*problem)),
                    windowTitle(), gui::MB_ICONWARNING);
    return false;
  }
  persist_->Save(bag, true);
  return true;
}

std::optional<std::string> ContainerWindow::WriteProperties(const std::string& text) {
  const auto file = ContainerPropertiesFile();
  std::error_code ec;
  // Creates the profile subdirectory on the first save; if that fails, its error text is returned
  // and nothing is written.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return ec.message();
  // Written aside and renamed, so a crash leaves the old file or the new one.
  if (!ini::ReplaceFile(file, text)) return std::strerror(errno);
  return std::nullopt;
}

void ContainerWindow::ReleaseControl() {
  SaveProperties();
  widget_ = nullptr;  // the control deletes its widget
  // The interfaces are released before the library is unloaded, in the order they depend on it.
  persist_.Reset();
  control_.Reset();
  dispatch_.Reset();
  library_.reset();
}

void ContainerWindow::closeEvent(QCloseEvent* event) {
  // Properties are saved and the control released before the window accepts the close.
  ReleaseControl();
  event->accept();
}

}  // namespace ostrane::falkrin
