/*
 * Builds the sheet's tab strip and OK/Cancel box, and sends OK through the overridden accept(), so
 * OnOK decides whether the dialog closes.
 */
#include "console/ModalSheet.h"

#include "platform/gui/SlotGuard.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ostrane::console {

CModalSheet::CModalSheet(const QString& caption, QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget(this)), buttons_(new QDialogButtonBox(this)) {
  setWindowTitle(caption);
  buttons_->addButton(QDialogButtonBox::Ok);
  buttons_->addButton(QDialogButtonBox::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons_);
  // OK goes through the guard and the virtual accept(), so a refusal from OnOK, or an error the
  // guard catches, leaves the sheet open; Cancel rejects with no check.
  connect(buttons_, &QDialogButtonBox::accepted, this, gui::Guarded([this] { accept(); }));
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CModalSheet::AddPage(QWidget* page, const QString& caption) { tabs_->addTab(page, caption); }

void CModalSheet::ClickOK() { buttons_->button(QDialogButtonBox::Ok)->click(); }

void CModalSheet::accept() {
  if (OnOK()) QDialog::accept();
}

}  // namespace ostrane::console
