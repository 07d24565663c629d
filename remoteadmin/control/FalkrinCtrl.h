#pragma once

// The Falkrin control: it draws its login picture stretched over its widget;
// a double click asks for a user name and password and connects the
// administration link to the server at IPAddr, one connection at a time.
// Reached through dispatch (IPAddr, ReadyState, AboutBox), its events
// (ReadyStateChange), its saved properties and its widget interface.

#include "remoteadmin/control/HostServices.h"

#include "platform/com/ControlWidget.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ModuleLife.h"
#include "platform/com/PropertyBag.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <string>

class QPainter;

namespace ostrane::falkrin {

class CAdminLinkSocket;
class CFalkrinCtrl;

// The control's window: it paints the picture and takes the double click.
class CFalkrinWnd : public QWidget {
  Q_OBJECT

 public:
  CFalkrinWnd(CFalkrinCtrl& control, QWidget* parent);

  // The picture's extent, 88 x 31, until a host lays the control out larger.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  CFalkrinCtrl& control_;
};

class CFalkrinCtrl final : public com::IDispatch,
                           public com::IEventSource,
                           public com::IPersistPropertyBag,
                           public com::IControlWidget {
 public:
  CFalkrinCtrl();

  // IUnknown
  com::HRESULT QueryInterface(const com::Guid& iid, void** out) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  // IDispatch
  com::HRESULT GetIDOfName(const std::string& name, com::DISPID* id) override;
  com::HRESULT Invoke(com::DISPID id, com::InvokeKind kind, const std::vector<com::Variant>& args,
                      com::Variant* result) override;
  // IEventSource
  com::HRESULT Advise(com::IDispatch* sink, std::uint32_t* cookie) override;
  com::HRESULT Unadvise(std::uint32_t cookie) override;
  // IPersistPropertyBag
  com::HRESULT InitNew() override;
  com::HRESULT Load(const com::PropertyBag& bag) override;
  com::HRESULT Save(com::PropertyBag& bag, bool clearDirty) override;
  com::HRESULT IsDirty() override;
  // IControlWidget
  com::HRESULT SetHost(gui::UiSeam* ui, const gui::Durations* durations) override;
  com::HRESULT CreateWidget(QWidget* parent, QWidget** widget) override;
  com::HRESULT DoVerb(int verb) override;
  com::HRESULT GetPages(std::vector<com::Guid>* pages) override;

  // The window's handlers.
  void OnDraw(QPainter& painter, const QRect& bounds) const;
  void OnLButtonDblClk();

 private:
  ~CFalkrinCtrl() override;
  void OnConnectThreadDone();
  void AboutBox() const;
  void OnProperties();
  // Ready once created and loaded: ReadyStateChange fires on the change.
  void SetReadyComplete();

  com::RefCount refs_;
  HostServices host_;
  com::EventSinks events_;
  std::string ipAddr_ = "127.0.0.1";
  bool modified_ = false;
  std::int32_t readyState_;
  QImage picture_;
  QPointer<CFalkrinWnd> wnd_;
  QPointer<CAdminLinkSocket> connection_;  // the running connection, or none
};

}  // namespace ostrane::falkrin
