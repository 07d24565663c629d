#include "console/AccountSheet.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ostrane::console {

CAccountSheet::CAccountSheet(const QString& caption, QWidget* parent) : QDialog(parent), tabs_(new QTabWidget) {
  setWindowTitle(caption);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, gui::Guarded([this] { accept(); }));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
}

void CAccountSheet::AddPage(QWidget* page, const QString& caption) { tabs_->addTab(page, caption); }

void CAccountSheet::InitPages() {
  if (initialised_) return;
  initialised_ = true;
  OnInitPages();
  tabs_->setCurrentIndex(0);
}

void CAccountSheet::showEvent(QShowEvent* event) {
  gui::GuardSlot([this] { InitPages(); });
  QDialog::showEvent(event);
}

void CAccountSheet::accept() {
  AccountRows result;
  QString domainName;
  if (auto refusal = Collect(result, domainName)) {
    gui::MessageBox(this, ToQ(*refusal), windowTitle(), gui::MB_ICONEXCLAMATION);
    return;
  }
  result_ = std::move(result);
  domainName_ = domainName;
  QDialog::accept();
}

}  // namespace ostrane::console
