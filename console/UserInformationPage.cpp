/*
 * Builds the "Personal" page as a single form of thirteen labelled line edits. When an existing
 * account is being edited, it fills twelve of them from the stored account, and at OK it copies
 * those same twelve into the account fields.
 */
#include "console/UserInformationPage.h"

#include "console/ConsoleDatabase.h"
#include "console/EditorWidgets.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/SqlText.h"

#include <QFormLayout>
#include <QLineEdit>

namespace ostrane::console {

UserInformation::UserInformation(QWidget* parent) : QWidget(parent) {
  // The form is installed on the page at once, so every row added below belongs to this page.
  auto* form = new QFormLayout(this);
  title = AddEdit(*form, "Title:", "Title");
  first = AddEdit(*form, "First:", "First Name");
  middle = AddEdit(*form, "Middle:", "Middle Name");
  last = AddEdit(*form, "Last:", "Last Name");
  home = AddEdit(*form, "Home:", "Home Phone");
  work = AddEdit(*form, "Work:", "Work Phone");
  address1 = AddEdit(*form, "Address 1:", "Address 1");
  address2 = AddEdit(*form, "Address 2:", "Address 2");
  city = AddEdit(*form, "City:", "City");
  state = AddEdit(*form, "State/Prov:", "State/Province");
  postal = AddEdit(*form, "Postal:", "Postal Code");
  country = AddEdit(*form, "Country:", "Country");
  birthdate = AddEdit(*form, "Birthdate:", "Birthdate");
}

void UserInformation::OnInitDialog(const AccountEditorInput& input) {
  // A new account starts with every field empty.
  if (!input.Editing()) return;
  try {
    auto account = LoadAccount(input.m_strID);
    // An account that cannot be loaded leaves the fields empty and shows no message.
    if (!account) return;
    title->setText(ToQ(account->m_Title));
    first->setText(ToQ(account->m_First_Name));
    middle->setText(ToQ(account->m_Middle_Name));
    last->setText(ToQ(account->m_Last_Name));
    home->setText(ToQ(account->m_Home_Phone));
    work->setText(ToQ(account->m_Work_Phone));
    address1->setText(ToQ(account->m_Address_1));
    address2->setText(ToQ(account->m_Address_2));
    city->setText(ToQ(account->m_City));
    state->setText(ToQ(account->m_State_Province));
    postal->setText(ToQ(account->m_Postal_Code));
    country->setText(ToQ(account->m_Country));
  } catch (const CDBException& e) {
    // A database error is shown, and fields set before the failure keep their values.
    ShowInitError(this, e);
  }
}

// Every copied field is overwritten even when empty, so a cleared edit clears the stored value.
void UserInformation::OnOK(AccountFields& f) const {
  f.title = FromQ(title->text());
  f.firstName = FromQ(first->text());
  f.middleName = FromQ(middle->text());
  f.lastName = FromQ(last->text());
  f.homePhone = FromQ(home->text());
  f.workPhone = FromQ(work->text());
  f.address1 = FromQ(address1->text());
  f.address2 = FromQ(address2->text());
  f.city = FromQ(city->text());
  f.stateProvince = FromQ(state->text());
  f.postalCode = FromQ(postal->text());
  f.country = FromQ(country->text());
}

}  // namespace ostrane::console
