#pragma once

// The control's property page "General": the server's address, read from the
// control's IPAddr when the page is made and written back on Apply.

#include "platform/com/ControlWidget.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ModuleLife.h"

#include <QPointer>

class QLineEdit;

namespace ostrane::falkrin {

class CFalkrinPropPage final : public com::IPropertyPageWidget {
 public:
  CFalkrinPropPage() = default;

  com::HRESULT QueryInterface(const com::Guid& iid, void** out) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  com::HRESULT SetObject(com::IDispatch* object) override;
  com::HRESULT CreateWidget(QWidget* parent, QWidget** widget) override;
  com::HRESULT GetTitle(std::string* title) override;
  com::HRESULT Apply() override;

 private:
  ~CFalkrinPropPage() override;

  com::RefCount refs_;
  com::IDispatch* object_ = nullptr;  // held
  QPointer<QWidget> page_;
  QPointer<QLineEdit> address_;
};

}  // namespace ostrane::falkrin
