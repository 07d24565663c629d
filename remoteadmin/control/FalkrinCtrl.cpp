/*
 * Implements the hosted control as one reference-counted object that answers the dispatch, event,
 * property bag and widget interfaces. The host asks for a widget, a CFalkrinWnd that paints the
 * login picture and turns a double click into a login dialog and one admin connection at a time.
 * IPAddr is read and written through Invoke, the property page or the bag. InitNew or Load moves
 * the ready state from loading to complete and fires the change event once.
 */
#include "remoteadmin/control/FalkrinCtrl.h"

#include "remoteadmin/control/AdminLinkSocket.h"
#include "remoteadmin/control/AdminSheet.h"
#include "remoteadmin/control/ControlArt.h"
#include "remoteadmin/control/FalkrinIds.h"
#include "remoteadmin/control/FalkrinPropPage.h"
#include "remoteadmin/control/LoginDialogs.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ostrane::falkrin {
namespace {

// READYSTATE_LOADING: created, properties not yet loaded.
constexpr std::int32_t kReadyStateLoading = 1;

// Built on first use; GetIDOfName and Invoke both look members up here, so a member missing from
// the table cannot be reached by name or by id.
const com::DispatchNames& Names() {
  static const com::DispatchNames names({{DISPID_IPADDR, "IPAddr"},
                                         {com::DISPID_READYSTATE, "ReadyState", true},
                                         {com::DISPID_ABOUTBOX, "AboutBox"}});
  return names;
}

}  // namespace

CFalkrinWnd::CFalkrinWnd(CFalkrinCtrl& control, QWidget* parent) : QWidget(parent), control_(control) {
  setObjectName("falkrinControl");
  resize(sizeHint());
}

// The window is exactly the login picture's size and is not squeezed below it.
QSize CFalkrinWnd::sizeHint() const { return {kLoginPictureWidth, kLoginPictureHeight}; }

QSize CFalkrinWnd::minimumSizeHint() const { return sizeHint(); }

void CFalkrinWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Painting is left to the control, which draws the picture over this window's rect.
  control_.OnDraw(painter, rect());
}

void CFalkrinWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  // The handler runs under the slot guard, then the event still reaches QWidget's own handling.
  gui::GuardSlot([this] { control_.OnLButtonDblClk(); });
  QWidget::mouseDoubleClickEvent(event);
}

// The ready state stays loading until InitNew or Load; the login picture is made once here and
// reused on every paint.
CFalkrinCtrl::CFalkrinCtrl() : readyState_(kReadyStateLoading), picture_(LoginPicture()) {
  if (picture_.isNull()) gui::Ui().MessageBox(nullptr, QString(), "Unable to load the login bitmap", gui::MB_OK);
}

CFalkrinCtrl::~CFalkrinCtrl() {
  // A connection still running ends here: QUIT goes out, the sheet closes.
  if (connection_) {
    connection_->Abandon();
    delete connection_.data();
  }
  delete wnd_.data();
}

com::HRESULT CFalkrinCtrl::QueryInterface(const com::Guid& iid, void** out) {
  // Cleared first, so a caller sees null when the interface is refused.
  if (!out) return com::E_POINTER;
  *out = nullptr;
  // IUnknown, IDispatch and the control's own dispatch interface all give the same IDispatch
  // pointer; each other interface is a cast of this same object.
  if (iid == com::IID_IUnknown || iid == com::IID_IDispatch || iid == DIID_DFalkrin) {
    *out = static_cast<com::IDispatch*>(this);
  } else if (iid == com::IID_IEventSource) {
    *out = static_cast<com::IEventSource*>(this);
  } else if (iid == com::IID_IPersistPropertyBag) {
    *out = static_cast<com::IPersistPropertyBag*>(this);
  } else if (iid == com::IID_IControlWidget) {
    *out = static_cast<com::IControlWidget*>(this);
  } else {
    return com::E_NOINTERFACE;
  }
  // Each pointer handed out counts as a reference, which the caller releases.
  AddRef();
  return com::S_OK;
}

std::uint32_t CFalkrinCtrl::AddRef() { return refs_.Add(); }

std::uint32_t CFalkrinCtrl::Release() {
  std::uint32_t left = refs_.Drop();
  // The count is returned from the local copy because the object may already be deleted.
  if (left == 0) delete this;
  return left;
}

com::HRESULT CFalkrinCtrl::GetIDOfName(const std::string& name, com::DISPID* id) {
  if (!id) return com::E_POINTER;
  auto found = Names().IdOf(name);
  // An unknown name returns DISP_E_UNKNOWNNAME and leaves *id untouched.
  if (!found) return com::DISP_E_UNKNOWNNAME;
  *id = *found;
  return com::S_OK;
}

com::HRESULT CFalkrinCtrl::Invoke(com::DISPID id, com::InvokeKind kind, const std::vector<com::Variant>& args,
                                  com::Variant* result) {
  const com::DispatchMember* member = Names().Find(id);
  // Ids outside the table are refused before the switch.
  if (!member) return com::DISP_E_MEMBERNOTFOUND;
  switch (id) {
    case DISPID_IPADDR:
      if (kind == com::InvokeKind::PropertyGet) {
        if (result) *result = ipAddr_;
        return com::S_OK;
      }
      // IPAddr takes only get and put; a put needs exactly one string, so a number argument
      // returns DISP_E_TYPEMISMATCH and leaves the address and the changed flag as they were.
      if (kind != com::InvokeKind::PropertyPut) return com::DISP_E_MEMBERNOTFOUND;
      if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
      if (!std::holds_alternative<std::string>(args[0])) return com::DISP_E_TYPEMISMATCH;
      ipAddr_ = std::get<std::string>(args[0]);
      // Every accepted put marks the control changed, even with the same address, so IsDirty
      // reports it.
      modified_ = true;
      return com::S_OK;
    case com::DISPID_READYSTATE:
      // The ready state is read only: a put returns DISP_E_MEMBERNOTFOUND.
      if (kind != com::InvokeKind::PropertyGet) return com::DISP_E_MEMBERNOTFOUND;
      if (result) *result = readyState_;
      return com::S_OK;
    case com::DISPID_ABOUTBOX:
      if (kind != com::InvokeKind::Method) return com::DISP_E_MEMBERNOTFOUND;
      if (!args.empty()) return com::DISP_E_BADPARAMCOUNT;
      AboutBox();
      return com::S_OK;
    default:
      return com::DISP_E_MEMBERNOTFOUND;
  }
}

com::HRESULT CFalkrinCtrl::Advise(com::IDispatch* sink, std::uint32_t* cookie) { return events_.Advise(sink, cookie); }
com::HRESULT CFalkrinCtrl::Unadvise(std::uint32_t cookie) { return events_.Unadvise(cookie); }

com::HRESULT CFalkrinCtrl::InitNew() {
  // A fresh control starts from the default address and counts as unchanged.
  ipAddr_ = kDefaultIPAddr;
  modified_ = false;
  SetReadyComplete();
  return com::S_OK;
}

com::HRESULT CFalkrinCtrl::Load(const com::PropertyBag& bag) {
  auto address = bag.Read("IPAddr");
  // A missing IPAddr, or one not stored as a string, falls back to the default address instead of
  // failing the load.
  ipAddr_ = address && std::holds_alternative<std::string>(*address) ? std::get<std::string>(*address)
                                                                     : kDefaultIPAddr;
  modified_ = false;
  SetReadyComplete();
  return com::S_OK;
}

com::HRESULT CFalkrinCtrl::Save(com::PropertyBag& bag, bool clearDirty) {
  bag.Write("_Version", kPersistedVersion);
  bag.Write("IPAddr", ipAddr_);
  // With clearDirty false the control stays marked changed, so IsDirty still answers S_OK after
  // the save.
  if (clearDirty) modified_ = false;
  return com::S_OK;
}

// S_OK means changed, S_FALSE unchanged.
com::HRESULT CFalkrinCtrl::IsDirty() { return modified_ ? com::S_OK : com::S_FALSE; }

com::HRESULT CFalkrinCtrl::SetHost(gui::UiSeam* ui, const gui::Durations* durations) {
  host_.Attach(ui, durations);
  return com::S_OK;
}

com::HRESULT CFalkrinCtrl::CreateWidget(QWidget* parent, QWidget** widget) {
  if (!widget) return com::E_POINTER;
  // Made once: later calls hand back the same widget and ignore their `parent`.
  if (!wnd_) wnd_ = new CFalkrinWnd(*this, parent);
  *widget = wnd_;
  return com::S_OK;
}

com::HRESULT CFalkrinCtrl::DoVerb(int verb) {
  // Only the properties verb is handled; any other verb returns E_NOTIMPL.
  if (verb != com::OLEIVERB_PROPERTIES) return com::E_NOTIMPL;
  OnProperties();
  return com::S_OK;
}

com::HRESULT CFalkrinCtrl::GetPages(std::vector<com::Guid>* pages) {
  if (!pages) return com::E_POINTER;
  *pages = {CLSID_FalkrinPropPage};
  return com::S_OK;
}

void CFalkrinCtrl::OnDraw(QPainter& painter, const QRect& bounds) const {
  // Without a picture nothing is drawn and the window's background shows.
  if (picture_.isNull()) return;
  // Stretched from the origin over the bounds' size, pixel for pixel (no smoothing).
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Bounds of 176 x 62 show each picture pixel as a 2 x 2 block; the bounds' own offset is
  // ignored.
  painter.drawImage(QRect(0, 0, bounds.width(), bounds.height()), picture_);
}

void CFalkrinCtrl::OnLButtonDblClk() {
  // One connection at a time: a double click while one runs only gets this box.
  if (connection_) {
    gui::MessageBox(nullptr,
                    "Connection thread already started for link to remote admin server. You can not spawn more "
                    "than one to the same server.",
                    "Already running", gui::MB_ICONINFORMATION);
    return;
  }
  CLoginDlg login;
  // Cancel at login starts nothing.
  if (login.DoModal() != kDialogOK) return;
  auto* connection = new CAdminLinkSocket(login.User(), login.Password(), QString::fromStdString(ipAddr_),
                                          AdminSheetFactory());
  // The connection's code is the library's: it stays loaded until the connection is gone.
  com::ModuleLife::Hold();
  // The hold ends when the connection object is destroyed, however that happens.
  QObject::connect(connection, &QObject::destroyed, [] { com::ModuleLife::Release(); });
  // With the connection as context, this slot runs only while the connection exists.
  QObject::connect(connection, &CAdminLinkSocket::connectionDone, connection,
                   gui::Guarded([this] { OnConnectThreadDone(); }));
  connection_ = connection;
  // Started only after connection_ is set, so a double click during start-up already finds it
  // running.
  connection->Start();
}

void CFalkrinCtrl::OnConnectThreadDone() {
  // deleteLater defers the delete to the event loop, since this runs from the connection's own
  // signal.
  if (connection_) connection_->deleteLater();
  connection_ = nullptr;
}

void CFalkrinCtrl::AboutBox() const {
  // The about box is a plain modal dialog, built anew each time and run through the UI seam.
  QDialog about;
  about.setObjectName("aboutFalkrin");
  about.setWindowTitle("About Falkrin Control");
  auto* layout = new QVBoxLayout(&about);
  auto* text = new QLabel("Falkrin Control, Version 0.95", &about);
  text->setObjectName("version");
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
  layout->addWidget(buttons);
  gui::Ui().RunModal(about);
}

void CFalkrinCtrl::OnProperties() {
  QDialog frame;
  frame.setObjectName("falkrinProperties");
  frame.setWindowTitle("Falkrin Control Properties");
  auto* layout = new QVBoxLayout(&frame);
  auto page = com::ComPtr<CFalkrinPropPage>::Adopt(new CFalkrinPropPage());
  // The page is tied to this control before its widget is made, and untied at the end whether or
  // not the frame ended with OK.
  page->SetObject(this);
  auto* tabs = new QTabWidget(&frame);
  QWidget* pageWidget = nullptr;
  page->CreateWidget(tabs, &pageWidget);
  std::string title;
  page->GetTitle(&title);
  tabs->addTab(pageWidget, QString::fromStdString(title));
  layout->addWidget(tabs);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &frame);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &frame, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &frame, &QDialog::reject);
  layout->addWidget(buttons);
  // Apply runs only when the frame ends with OK; Cancel drops the page's edits.
  if (gui::Ui().RunModal(frame) == gui::IDOK) page->Apply();
  page->SetObject(nullptr);
}

void CFalkrinCtrl::SetReadyComplete() {
  // The event fires only on the change to complete; a later InitNew or Load fires nothing.
  if (readyState_ == com::READYSTATE_COMPLETE) return;
  readyState_ = com::READYSTATE_COMPLETE;
  events_.Fire(com::DISPID_READYSTATECHANGE);
}

}  // namespace ostrane::falkrin
