/*
 * Builds the three account dialogs of the user page: plain user, forward list and auto responder.
 * Each constructor lays out its fields in the form that CControlDialog provides, and the caller
 * may prefill them with SetAccount. Each OnOK first copies the edits into plain strings, then
 * returns the result of the matching field check through Passes. The getters read those copies, so
 * they hold whatever the last OK press read.
 */
#include "remoteadmin/control/AccountDialogs.h"

#include "platform/gui/EditorWidgets.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "remoteadmin/control/ControlArt.h"
#include "remoteadmin/control/ControlBoxes.h"
#include "remoteadmin/control/LoginDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace ostrane::falkrin {

CUserInfoDlg::CUserInfoDlg(bool editMode, QWidget* parent) : CControlDialog(tr("User Info"), parent) {
  QFormLayout& form = AddForm();
  userEdit_ = gui::AddEdit(form, tr("UserName:"), "userName");
  // In edit mode the name edit is disabled, so the name returned later is the one SetAccount
  // filled in.
  userEdit_->setEnabled(!editMode);
  passwordEdit_ = AddPasswordEdit(form, tr("Password:"), "password");
  disable_ = gui::MakeCheck(tr("Disable Account"), "disableAccount");
  form.addRow(disable_);
  // The disk limit is shown only: it is neither filled nor read.
  auto* limit = new QLineEdit;
  limit->setObjectName("diskLimit");
  auto* row = new QHBoxLayout;
  row->addWidget(limit);
  row->addWidget(new QLabel(tr("KB")));
  form.addRow(tr("Disk Limit:"), row);
}

// Prefills the fields of an existing account; it does not touch the edit-mode lock set in the
// constructor.
void CUserInfoDlg::SetAccount(const std::string& user, const std::string& password, bool disabled) {
  userEdit_->setText(QString::fromStdString(user));
  passwordEdit_->setText(QString::fromStdString(password));
  disable_->setChecked(disabled);
}

// The members are assigned before the check, so User, Password and Disabled reflect this press
// even when the check fails.
bool CUserInfoDlg::OnOK() {
  user_ = TextOf(*userEdit_);
  password_ = TextOf(*passwordEdit_);
  disabled_ = disable_->isChecked();
  return Passes(CheckUserInfoFields(user_, password_));
}

CForwardsDlg::CForwardsDlg(bool editMode, const std::vector<std::string>& addresses, QWidget* parent)
    : CControlDialog(tr("Forward(s)/Aliases"), parent) {
  QFormLayout& account = AddGroup(tr("Account Information"), "accountInformation");
  userEdit_ = gui::AddEdit(account, tr("UserName:"), "userName");
  userEdit_->setEnabled(!editMode);
  passwordEdit_ = AddPasswordEdit(account, tr("Password:"), "password");

  QFormLayout& forwards = AddGroup(tr("Forward List"), "forwardList");
  list_ = new QListWidget;
  list_->setObjectName("forwards");
  // The list starts with the given addresses in their order; OnAddIt and OnDelIt change it from
  // there.
  for (const auto& address : addresses) list_->addItem(QString::fromStdString(address));
  forwards.addRow(list_);
  addressEdit_ = new QLineEdit;
  addressEdit_->setObjectName("forwardAddress");
  auto* add = new CBitmapButton(ButtonArt::AddIt, "ADDIT", "addIt");
  auto* remove = new CBitmapButton(ButtonArt::DelIt, "DELIT", "delIt");
  auto* row = new QHBoxLayout;
  row->addWidget(addressEdit_);
  row->addWidget(add);
  row->addWidget(remove);
  forwards.addRow(row);
  // Each button runs its handler through gui::Guarded.
  connect(add, &QPushButton::clicked, this, gui::Guarded([this] { OnAddIt(); }));
  connect(remove, &QPushButton::clicked, this, gui::Guarded([this] { OnDelIt(); }));
}

void CForwardsDlg::SetAccount(const std::string& user, const std::string& password) {
  userEdit_->setText(QString::fromStdString(user));
  passwordEdit_->setText(QString::fromStdString(password));
}

void CForwardsDlg::OnAddIt() {
  const QString address = addressEdit_->text();
  if (!list_->findItems(address, Qt::MatchFixedString).isEmpty()) {  // fixed strings match without case
    // A duplicate only beeps and clears the edit. An empty edit matches nothing in the list and
    // adds nothing.
    gui::MessageBeep();
    addressEdit_->clear();
  } else if (!address.isEmpty()) {
    list_->addItem(address);
    addressEdit_->clear();
  }
}

void CForwardsDlg::OnDelIt() {
  // RemoveSelectedLine returns false when no line is selected, and only then is the warning shown.
  if (!gui::RemoveSelectedLine(*list_)) {
    ShowBox(tr("You must select an entry for the list before trying to delete it!"),
            QApplication::applicationDisplayName(), BoxIcon::Warning);
  }
}

bool CForwardsDlg::OnOK() {
  user_ = TextOf(*userEdit_);
  password_ = TextOf(*passwordEdit_);
  addresses_.clear();
  // The addresses are rebuilt from the list widget on every press, top to bottom, so earlier
  // contents never linger.
  for (const QString& address : gui::ListTexts(*list_)) addresses_.push_back(address.toStdString());
  return Passes(CheckForwardFields(user_, password_, addresses_));
}

CAutoResponderDlg::CAutoResponderDlg(bool editMode, const std::string& user, const std::vector<std::string>& fields,
                                     QWidget* parent)
    : CControlDialog(tr("Auto Responder"), parent) {
  QFormLayout& properties = AddGroup(tr("Properties"), "properties");
  userEdit_ = gui::AddEdit(properties, tr("UserName:"), "userName");
  userEdit_->setText(QString::fromStdString(user));
  userEdit_->setEnabled(!editMode);
  QFormLayout& message = AddGroup(tr("Auto Reply Message"), "autoReplyMessage");
  const QString labels[] = {tr("Subject:"), tr("Introductions"), tr("Message Path:")};
  const char* const names[] = {"subject", "introduction", "messagePath"};
  // Only the first three given fields are used; any beyond them are ignored, and missing ones
  // leave their edits empty.
  for (std::size_t i = 0; i < 3; ++i) {
    fieldEdits_[i] = gui::AddEdit(message, labels[i], names[i]);
    if (i < fields.size()) fieldEdits_[i]->setText(QString::fromStdString(fields[i]));
  }
}

bool CAutoResponderDlg::OnOK() {
  user_ = TextOf(*userEdit_);
  fields_.clear();
  // fields_ always holds exactly three entries in subject, introduction, path order, whatever the
  // constructor was given.
  for (QLineEdit* edit : fieldEdits_) fields_.push_back(TextOf(*edit));
  return Passes(CheckAutoResponderFields(user_, fields_));
}

}  // namespace ostrane::falkrin
