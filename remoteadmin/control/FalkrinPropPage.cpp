/*
 * Links the control's IPAddr to an edit field. SetObject holds the control, CreateWidget builds
 * the page once and fills the field from a PropertyGet, and Apply writes the field's text back
 * with a PropertyPut. Apply needs SetObject and CreateWidget to have run first.
 */
#include "remoteadmin/control/FalkrinPropPage.h"

#include "remoteadmin/control/FalkrinIds.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QWidget>

namespace ostrane::falkrin {

CFalkrinPropPage::~CFalkrinPropPage() {
  // Releases the held control. The page widget is deleted here unless its parent already deleted
  // it, in which case the pointer is null.
  SetObject(nullptr);
  delete page_.data();
}

com::HRESULT CFalkrinPropPage::QueryInterface(const com::Guid& iid, void** out) {
  if (!out) return com::E_POINTER;
  *out = nullptr;
  if (!(iid == com::IID_IUnknown) && !(iid == com::IID_IPropertyPageWidget)) return com::E_NOINTERFACE;
  AddRef();
  *out = static_cast<com::IPropertyPageWidget*>(this);
  return com::S_OK;
}

std::uint32_t CFalkrinPropPage::AddRef() { return refs_.Add(); }

std::uint32_t CFalkrinPropPage::Release() {
  std::uint32_t left = refs_.Drop();
  if (left == 0) delete this;
  return left;
}

com::HRESULT CFalkrinPropPage::SetObject(com::IDispatch* object) {
  // The new object is held before the old one is released, so passing the object already held
  // never lets its count reach zero in between.
  if (object) object->AddRef();
  if (object_) object_->Release();
  object_ = object;
  return com::S_OK;
}

com::HRESULT CFalkrinPropPage::CreateWidget(QWidget* parent, QWidget** widget) {
  if (!widget) return com::E_POINTER;
  // Later calls hand back the same page and ignore their parent.
  if (!page_) {
    page_ = new QWidget(parent);
    page_->setObjectName("falkrinGeneralPage");
    auto* form = new QFormLayout(page_);
    address_ = new QLineEdit(page_);
    address_->setObjectName("ipAddress");  // edit 201
    form->addRow("IP Address:", address_);
    com::Variant value;
    // With no object, a failed get or a value that is not a string, the field stays empty.
    if (object_ && com::Succeeded(object_->Invoke(DISPID_IPADDR, com::InvokeKind::PropertyGet, {}, &value)) &&
        std::holds_alternative<std::string>(value)) {
      address_->setText(QString::fromStdString(std::get<std::string>(value)));
    }
  }
  *widget = page_;
  return com::S_OK;
}

com::HRESULT CFalkrinPropPage::GetTitle(std::string* title) {
  if (!title) return com::E_POINTER;
  *title = "General";
  return com::S_OK;
}

com::HRESULT CFalkrinPropPage::Apply() {
  // E_FAIL until both a control is set and the page has been built.
  if (!object_ || !address_) return com::E_FAIL;
  return object_->Invoke(DISPID_IPADDR, com::InvokeKind::PropertyPut, {address_->text().toStdString()}, nullptr);
}

}  // namespace ostrane::falkrin
