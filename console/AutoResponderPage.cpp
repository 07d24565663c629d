/*
 * Builds the auto-responder page and moves its fields to and from an account row. The subject,
 * introduction and message path are kept in the row's City, Address 1 and Address 2 columns.
 * OnInitDialog fills the page from the stored account when editing and locks the name and domain.
 * OnFile sets the message path and warns about it at once, while OnOK refuses a bad path before
 * anything is returned. editing_ becomes true only when the stored account was found, and only
 * then is the account name check skipped.
 */
#include "console/AutoResponderPage.h"

#include "console/AccountRows.h"
#include "console/ConsoleDatabase.h"
#include "console/EditorWidgets.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/AccountFiles.h"
#include "records/DBException.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ostrane::console {
namespace {

constexpr char kPathTooLongText[] = "Path to auto-message MUST be LESS that 255 characers.";

}  // namespace

// The SMTP server sends only a text file inside the domain's directory, so one
// elsewhere is refused here, where it is chosen, rather than left out of every
// reply without a word.
std::optional<std::string> CAutoResponderPage::CheckMessageFile() const {
  const std::string path = FromQ(message->text());
  // An empty path is accepted, so no message file has to be set.
  if (path.empty()) return std::nullopt;
  // If the shown domain name is not found, the check runs with domain ID 0.
  const auto domainId = DomainIdByName(*g_pDatabase, FromQ(domain->currentText()));
  return CheckReplyTextFile(*g_pDatabase, domainId.value_or(0), path);
}

CAutoResponderPage::CAutoResponderPage(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  userName = AddEdit(*form, "UserName:", "UserName");
  domain = new QComboBox;
  domain->setObjectName("Domain");
  form->addRow("Domain:", domain);
  subject = AddEdit(*form, "Subject:", "Subject");
  LimitCharacters(*subject, kSubjectLimit);
  logResponses = new QCheckBox("Log Responses");
  logResponses->setEnabled(false);
  form->addRow(logResponses);
  introduction = new QPlainTextEdit;
  introduction->setObjectName("Introduction");
  LimitCharacters(*introduction, kIntroductionLimit);
  form->addRow("Introductions:", introduction);
  message = new QLineEdit;
  message->setObjectName("Message");
  file = MakeButton("File...", "FILE");
  auto* messageRow = new QHBoxLayout;
  messageRow->addWidget(message);
  messageRow->addWidget(file);
  form->addRow("Message:", messageRow);
  connect(file, &QPushButton::clicked, this, gui::Guarded([this] { OnFile(); }));
}

void CAutoResponderPage::OnInitDialog(const AccountEditorInput& input) {
  try {
    if (input.Editing()) {
      // If no account is found, the fields stay empty and editing_ stays false, but the name and
      // domain below are still locked because the input is in edit mode.
      if (auto account = LoadAccount(input.m_strID)) {
        editing_ = true;
        userName->setText(ToQ(account->m_UserName));
        subject->setText(ToQ(account->m_City));
        introduction->setPlainText(ToQ(account->m_Address_1));
        message->setText(ToQ(account->m_Address_2));
      }
      userName->setEnabled(false);
      domain->setEnabled(false);
    }
    // The chooser is filled for both adding and editing, using the domain ID and name that came
    // with the input.
    FillDomainChooser(*domain, input.m_strDomainID, input.m_strDomainName);
  } catch (const CDBException& e) {
    // A database failure in the load or in the fill is shown here, and the page keeps whatever was
    // filled before it.
    ShowInitError(this, e);
  }
}

void CAutoResponderPage::OnFile() {
  gui::FileRequest request;
  request.open = true;
  request.filter = "Msg Text File (*.*)";
  // If the chooser is cancelled, the old path stays and is still checked below.
  if (auto chosen = gui::Ui().ChooseFile(this, request)) message->setText(*chosen);
  // These are only warnings: the path stays in the field, and OnOK refuses it later. For example,
  // a path of 256 characters is warned about here.
  if (CharacterCount(message->text()) > kPathLimit) {
    gui::MessageBox(this, kPathTooLongText, "", gui::MB_ICONEXCLAMATION);
  } else if (auto refusal = CheckMessageFile()) {
    gui::MessageBox(this, ToQ(*refusal), "", gui::MB_ICONEXCLAMATION);
  }
}

std::optional<std::string> CAutoResponderPage::OnOK(AccountRows& result, QString& domainName) const {
  if (!editing_) {
    if (auto refusal = CheckAccountName(FromQ(userName->text()))) return refusal;
  }
  AccountFields& f = result.fields;
  // The row is filled before the checks, so after a refusal the result holds the values anyway.
  f.type = AccountAutoResponder;
  f.userName = FromQ(userName->text());
  f.city = FromQ(subject->text());
  f.address1 = FromQ(introduction->toPlainText());
  f.address2 = FromQ(message->text());
  // The checks run in order and the first refusal is returned.
  if (auto refusal = CheckTextLength(f.city, kSubjectLimit)) return refusal;
  if (auto refusal = CheckTextLength(f.address1, kIntroductionLimit)) return refusal;
  if (CharacterCount(message->text()) > kPathLimit) return std::string(kPathTooLongText);
  if (auto refusal = CheckMessageFile()) return refusal;
  // domainName is set only after every per-field check has passed, so an earlier refusal leaves it
  // as it was.
  domainName = domain->currentText();
  return CheckFieldLengths(f);
}

}  // namespace ostrane::console
