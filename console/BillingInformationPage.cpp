/*
 * Builds the billing form of the account editor and moves values between it and the account. When
 * editing, OnInitDialog fills the fields from the stored account, then fills the card box with the
 * credit card names sorted without regard to case. It then selects the stored card. OnOK copies
 * every widget's current value into AccountFields as it stands.
 */
#include "console/BillingInformationPage.h"

#include "console/ConsoleDatabase.h"
#include "console/EditorWidgets.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/SqlText.h"
#include "records/CreditCard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ostrane::console {

// Each widget gets an object name after its account column, so it can be found by name.
BillingInformation::BillingInformation(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  card = new QComboBox;
  card->setObjectName("BillCard");
  form->addRow("Card:", card);
  cardUser = AddEdit(*form, "Name:", "BillUser");
  cardNum = AddEdit(*form, "Num:", "BillNum");
  expiry = AddEdit(*form, "Expiry:", "BillExpiry");
  bankName = AddEdit(*form, "Bank Name:", "BillBankName");
  bankUser = AddEdit(*form, "Name:", "BillBankUser");
  accountNum = AddEdit(*form, "Account Num:", "BillAccountNum");
  routing = AddEdit(*form, "Routing:", "BillRouting");
  amount = AddEdit(*form, "Billing Amount: $", "BillAmount");
  balance = AddEdit(*form, "Acc't Balance: $", "BillBalance");
  comment = new QPlainTextEdit;
  comment->setObjectName("BillComment");
  form->addRow("Comments:", comment);
  monthly = new QCheckBox("Bill User Monthly?");
  monthly->setObjectName("BillMonthly");
  form->addRow(monthly);
}

void BillingInformation::OnInitDialog(const AccountEditorInput& input) {
  QString storedCard;
  if (input.Editing()) {
    try {
      // The stored card is only remembered here, because the card box is still empty until the
      // names are loaded below.
      if (auto account = LoadAccount(input.m_strID)) {
        storedCard = ToQ(account->m_BillCard);
        cardUser->setText(ToQ(account->m_BillUser));
        cardNum->setText(ToQ(account->m_BillNum));
        expiry->setText(ToQ(account->m_BillExpiry));
        bankName->setText(ToQ(account->m_BillBankName));
        bankUser->setText(ToQ(account->m_BillBankUser));
        accountNum->setText(ToQ(account->m_BillAccountNum));
        routing->setText(ToQ(account->m_BillRouting));
        amount->setText(ToQ(account->m_BillAmount));
        balance->setText(ToQ(account->m_BillBalance));
        comment->setPlainText(ToQ(account->m_BillComment));
        monthly->setChecked(account->m_BillMonthly);
      }
    } catch (const CDBException& e) {
      // A load error is shown and the card list is still filled.
      ShowInitError(this, e);
    }
  }
  try {
    // Binds only the ID and Name columns.
    CCreditCard cards(g_pDatabase, {"ID", "Name"});
    cards.Open();
    QStringList names;
    for (; !cards.IsEOF(); cards.MoveNext()) names << ToQ(cards.m_Name);
    names.sort(Qt::CaseInsensitive);
    card->addItems(names);
  } catch (const CDBException& e) {
    ShowListError(this, e);
  }
  // MatchFixedString compares without case, so a stored "visa" selects "Visa". An empty or
  // unlisted stored card selects the first name, or nothing when the list is empty. OnOK then
  // saves whatever name is shown.
  const int stored = storedCard.isEmpty() ? -1 : card->findText(storedCard, Qt::MatchFixedString);
  card->setCurrentIndex(stored >= 0 ? stored : (card->count() > 0 ? 0 : -1));
}

void BillingInformation::OnOK(AccountFields& f) const {
  f.billCard = FromQ(card->currentText());
  f.billUser = FromQ(cardUser->text());
  f.billNum = FromQ(cardNum->text());
  f.billExpiry = FromQ(expiry->text());
  f.billBankName = FromQ(bankName->text());
  f.billBankUser = FromQ(bankUser->text());
  f.billAccountNum = FromQ(accountNum->text());
  f.billRouting = FromQ(routing->text());
  f.billAmount = FromQ(amount->text());
  f.billBalance = FromQ(balance->text());
  f.billComment = FromQ(comment->toPlainText());
  f.billMonthly = monthly->isChecked();
}

}  // namespace ostrane::console
