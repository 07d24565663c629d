#include "console/UserInfo.h"

#include "console/UserInfoPages.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ostrane::console {

CUserInfo::CUserInfo(QWidget* parent)
    : QDialog(parent),
      tabs_(new QTabWidget),
      popInfo_(new POPInformation),
      personal_(new UserInformation),
      billing_(new BillingInformation),
      admin_(new UserAdmin) {
  setWindowTitle("User Information");
  tabs_->addTab(popInfo_, "Pop Info");
  tabs_->addTab(personal_, "Personal");
  tabs_->addTab(billing_, "  Billing  ");
  tabs_->addTab(admin_, "Admin");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, gui::Guarded([this] { accept(); }));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
}

void CUserInfo::InitPages() {
  if (initialised_) return;
  initialised_ = true;
  popInfo_->OnInitDialog(input);
  personal_->OnInitDialog(input);
  billing_->OnInitDialog(input);
  admin_->OnInitDialog(input);
  tabs_->setCurrentIndex(0);
}

void CUserInfo::showEvent(QShowEvent* event) {
  gui::GuardSlot([this] { InitPages(); });
  QDialog::showEvent(event);
}

void CUserInfo::accept() {
  AccountRows result;
  result.fields.type = AccountUser;
  QString domainName;
  std::optional<std::string> refusal = popInfo_->OnOK(input, result, domainName);
  if (!refusal) {
    personal_->OnOK(result.fields);
    billing_->OnOK(result.fields);
    refusal = CheckFieldLengths(result.fields);
  }
  if (!refusal) refusal = admin_->OnOK(result);
  if (refusal) {
    gui::MessageBox(this, ToQ(*refusal), windowTitle(), gui::MB_ICONEXCLAMATION);
    return;
  }
  result_ = std::move(result);
  domainName_ = domainName;
  QDialog::accept();
}

}  // namespace ostrane::console
