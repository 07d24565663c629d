/*
 * Builds the shared dialog frame: a body layout that subclasses fill with forms and groups, above
 * an OK and Cancel button box. OK goes through accept(), which asks the subclass's OnOK before
 * closing.
 */
#include "remoteadmin/control/ControlDialog.h"

#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "remoteadmin/control/ControlBoxes.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrane::falkrin {

CControlDialog::CControlDialog(const QString& caption, QWidget* parent)
    : QDialog(parent), body_(new QVBoxLayout), buttons_(new QDialogButtonBox(this)) {
  setWindowTitle(caption);
  buttons_->addButton(QDialogButtonBox::Ok)->setObjectName("ok");
  buttons_->addButton(QDialogButtonBox::Cancel)->setObjectName("cancel");
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body_);
  layout->addWidget(buttons_);
  // Accepted goes through the guarded lambda into this class's accept(), so OnOK is asked; Cancel
  // rejects at once.
  connect(buttons_, &QDialogButtonBox::accepted, this, gui::Guarded([this] { accept(); }));
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// DoModal hands back the seam's answer unchanged, so the OK code callers compare with must equal
// the seam's IDOK.
static_assert(kDialogOK == gui::IDOK);

int CControlDialog::DoModal() { return gui::Ui().RunModal(*this); }

// Clicking the real button takes the same accepted path as the user.
void CControlDialog::ClickOK() { OkButton().click(); }

void CControlDialog::accept() {
  if (OnOK()) QDialog::accept();
}

QFormLayout& CControlDialog::AddForm() {
  auto* form = new QFormLayout;
  body_->addLayout(form);
  return *form;
}

QFormLayout& CControlDialog::AddGroup(const QString& title, const QString& objectName) {
  auto* group = new QGroupBox(title, this);
  group->setObjectName(objectName);
  // The form belongs to the group box, which the body holds.
  auto* form = new QFormLayout(group);
  body_->addWidget(group);
  return *form;
}

QPushButton& CControlDialog::OkButton() const { return *buttons_->button(QDialogButtonBox::Ok); }

bool CControlDialog::Passes(const DialogCheck& check) {
  // An empty check passes; otherwise its notice is shown and the dialog stays open.
  if (!check) return true;
  ShowNotice(*check);
  return false;
}

std::string TextOf(const QLineEdit& edit) { return edit.text().toStdString(); }

}  // namespace ostrane::falkrin
