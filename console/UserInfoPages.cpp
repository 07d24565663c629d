/*
 * Defines the four user-editor pages and the small widget helpers they share. Each page builds its
 * widgets in its constructor. OnInitDialog fills them from the database and loads the stored
 * account only when the sheet input is editing one. OnOK copies them into the sheet's result. Pop
 * Info and Admin also keep item lists that their Add and Delete/Remove buttons change, and only
 * these two can refuse at OK; Personal and Billing copy their text unchecked.
 */
#include "console/UserInfoPages.h"

#include "console/ConsoleDatabase.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/AdminList.h"
#include "records/CreditCard.h"
#include "records/DBException.h"
#include "records/Domains.h"
#include "records/GroupList.h"
#include "records/Groups.h"
#include "records/SqlText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace ostrane::console {
namespace {

// Returns a new line edit named objectName, placed in a new form row after label.
QLineEdit* AddEdit(QFormLayout& form, const QString& label, const QString& objectName) {
  auto* edit = new QLineEdit;
  edit->setObjectName(objectName);
  form.addRow(label, edit);
  return edit;
}

QPushButton* MakeButton(const QString& text, const QString& objectName) {
  auto* button = new QPushButton(text);
  button->setObjectName(objectName);
  return button;
}

// Sorting is on, so every addItem lands in sorted position and row order never shows insertion
// order.
QListWidget* MakeSortedList(const QString& objectName) {
  auto* list = new QListWidget;
  list->setObjectName(objectName);
  list->setSortingEnabled(true);
  return list;
}

// Texts come in row order, which for the sorted lists here is sorted order.
QStringList ListTexts(const QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
  return texts;
}

// Converts each text through FromQ and keeps the order.
std::vector<std::string> ToStdList(const QStringList& texts) {
  std::vector<std::string> out;
  for (const QString& text : texts) out.push_back(FromQ(text));
  return out;
}

// Exact and case-sensitive, so "Sales" and "sales" count as two different entries.
bool ListHolds(const QListWidget& list, const QString& text) {
  return !list.findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty();
}

}  // namespace

// ---- Pop Info -----------------------------------------------------------------------------------

POPInformation::POPInformation(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout;
  userName = AddEdit(*form, "UserName:", "UserName");
  password = AddEdit(*form, "Password:", "Password");
  password->setEchoMode(QLineEdit::Password);
  diskLimit = AddEdit(*form, "Disk Limit (K):", "DiskLimit");
  // Only digits can be typed, but an empty text still passes the validator, so OnOK must still
  // reject it.
  diskLimit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), diskLimit));
  // Starts at "0" so that a new account begins with a valid limit.
  diskLimit->setText("0");
  disable = new QCheckBox("Disable Account");
  disable->setObjectName("Disable");
  form->addRow(disable);
  domain = new QComboBox;
  domain->setObjectName("Domain");
  form->addRow("Domain:", domain);

  groups = MakeSortedList("PostGroups");
  groupChooser = new QComboBox;
  groupChooser->setObjectName("GroupChooser");
  addGroup = MakeButton("Add -->", "AddGroup");
  deleteGroup = MakeButton("<-- Delete", "DeleteGroup");
  auto* groupButtons = new QVBoxLayout;
  groupButtons->addWidget(groupChooser);
  groupButtons->addWidget(addGroup);
  groupButtons->addWidget(deleteGroup);
  auto* groupRow = new QHBoxLayout;
  groupRow->addLayout(groupButtons);
  groupRow->addWidget(groups);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(new QLabel("Post Groups"));
  layout->addLayout(groupRow);

  connect(addGroup, &QPushButton::clicked, this, gui::Guarded([this] { OnAddGroup(); }));
  connect(deleteGroup, &QPushButton::clicked, this, gui::Guarded([this] { OnDeleteGroup(); }));
}

void POPInformation::OnInitDialog(const AccountEditorInput& input) {
  try {
    CGroups all(g_pDatabase, {"ID", "Name"});
    all.Open();
    // Each group goes in at the front, so the chooser shows the groups in reverse of the order
    // read, and index 0 is the last one read.
    for (; !all.IsEOF(); all.MoveNext()) groupChooser->insertItem(0, ToQ(all.m_Name));
    groupChooser->setCurrentIndex(groupChooser->count() > 0 ? 0 : -1);
  } catch (const CDBException& e) {
    ShowListError(this, e);
    // A failure to list groups shows the error and returns, which skips the account load and the
    // domain chooser entirely.
    return;
  }
  try {
    if (input.Editing()) {
      if (auto account = LoadAccount(input.m_strID)) {
        userName->setText(ToQ(account->m_UserName));
        password->setText(ToQ(account->m_Password));
        diskLimit->setText(QString::number(account->m_DiskLimit));
        disable->setChecked(account->m_Disable);
        // Memberships hold only group IDs. Each group is looked up on its own, and a membership
        // whose group row is gone adds nothing.
        CGroupList memberships(g_pDatabase, {"UserID", "GroupID"});
        memberships.m_strFilter = FormatFilter("UserID=%ld", account->m_ID);
        memberships.Open();
        for (; !memberships.IsEOF(); memberships.MoveNext()) {
          CGroups group(g_pDatabase, {"ID", "Name"});
          group.m_strFilter = FormatFilter("ID=%ld", memberships.m_GroupID);
          group.Open();
          if (!group.IsEOF()) groups->addItem(ToQ(group.m_Name));
        }
      }
      // Editing locks the name and the domain even when the account failed to load. This is also
      // why OnOK checks the name only for new accounts.
      userName->setEnabled(false);
      domain->setEnabled(false);
    }
    // The domain chooser is filled for new and edited accounts alike.
    FillDomainChooser(*domain, input.m_strDomainID, input.m_strDomainName);
  } catch (const CDBException& e) {
    ShowInitError(this, e);
  }
}

std::optional<std::string> POPInformation::OnOK(const AccountEditorInput& input, AccountRows& result,
                                                QString& domainName) const {
  bool isNumber = false;
  // toLong fails on empty text and on values too large for long, for example
  // "99999999999999999999". Both give the refusal below before anything is copied.
  const long limit = diskLimit->text().toLong(&isNumber);
  if (!isNumber) return std::string("Please enter an integer.");
  if (!input.Editing()) {
    // Only a new account's name is checked, because the name field is locked while editing.
    if (auto refusal = CheckAccountName(FromQ(userName->text()))) return refusal;
  }
  result.fields.userName = FromQ(userName->text());
  result.fields.password = FromQ(password->text());
  result.fields.diskLimit = limit;
  result.fields.disable = disable->isChecked();
  result.groups = ToStdList(ListTexts(*groups));
  // The chosen domain goes out through domainName, apart from result.
  domainName = domain->currentText();
  return std::nullopt;
}

void POPInformation::OnAddGroup() {
  // The chooser is not editable, so its text is empty only when no groups were loaded.
  const QString name = groupChooser->currentText();
  if (name.isEmpty()) return;
  // A group already in the list only beeps and is not added twice.
  if (ListHolds(*groups, name)) {
    gui::MessageBeep(gui::MB_OK);
    return;
  }
  groups->addItem(name);
}

void POPInformation::OnDeleteGroup() {
  QListWidgetItem* item = groups->currentItem();
  // A current item that is not selected counts as no selection.
  if (item == nullptr || !item->isSelected()) {
    gui::MessageBox(this, "You must select a group from the list before you can delete anything.", "",
                    gui::MB_ICONINFORMATION);
    return;
  }
  // Deleting a QListWidgetItem also removes it from its list.
  delete item;
}

// ---- Personal -----------------------------------------------------------------------------------

UserInformation::UserInformation(QWidget* parent) : QWidget(parent) {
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
  // A new account leaves every field empty.
  if (!input.Editing()) return;
  try {
    auto account = LoadAccount(input.m_strID);
    // An account that cannot be loaded also leaves the fields empty, without a message.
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
    ShowInitError(this, e);
  }
}

// Every field is overwritten, empty ones included, so clearing a field clears the stored value.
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

// ---- Billing ------------------------------------------------------------------------------------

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
  // storedCard stays empty for a new account or a failed load, and the first card is then selected
  // below.
  QString storedCard;
  if (input.Editing()) {
    try {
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
      // A load error is shown, but the card list below is still filled.
      ShowInitError(this, e);
    }
  }
  try {
    CCreditCard cards(g_pDatabase, {"ID", "Name"});
    cards.Open();
    QStringList names;
    for (; !cards.IsEOF(); cards.MoveNext()) names << ToQ(cards.m_Name);
    // Card names are sorted case-insensitively before they are added.
    names.sort(Qt::CaseInsensitive);
    card->addItems(names);
  } catch (const CDBException& e) {
    ShowListError(this, e);
  }
  // MatchFixedString compares case-insensitively, so a stored "visa" selects "Visa".
  const int stored = storedCard.isEmpty() ? -1 : card->findText(storedCard, Qt::MatchFixedString);
  // A stored card that is no longer listed falls back to the first card, and an empty list gets
  // -1.
  card->setCurrentIndex(stored >= 0 ? stored : (card->count() > 0 ? 0 : -1));
}

void BillingInformation::OnOK(AccountFields& f) const {
  // With no card selected, currentText is empty, and so is billCard.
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

// ---- Admin --------------------------------------------------------------------------------------

UserAdmin::UserAdmin(QWidget* parent) : QWidget(parent) {
  auto* warning = new QLabel(
      "Warning: The following options allow for remote administration of domains for the Corvane server. This "
      "allows for creation/deletion of accounts which could be misused if not properly maintained. Please use with "
      "caution.");
  warning->setWordWrap(true);
  remoteAdmin = new QCheckBox("Allow User Remote Admin Access");
  remoteAdmin->setObjectName("RemoteAdmin");
  chooser = new QComboBox;
  chooser->setObjectName("AdminDomainChooser");
  // Editable so that a domain name can be typed as well as picked from the list.
  chooser->setEditable(true);
  // Typed text never joins the chooser's items; Add copies it to the list only.
  chooser->setInsertPolicy(QComboBox::NoInsert);
  add = MakeButton("Add >>", "AddAdminDomain");
  remove = MakeButton("<< Remove", "RemoveAdminDomain");
  adminDomains = MakeSortedList("AdminDomains");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(chooser);
  buttons->addWidget(add);
  buttons->addWidget(remove);
  auto* row = new QHBoxLayout;
  row->addLayout(buttons);
  row->addWidget(adminDomains);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(warning);
  layout->addWidget(remoteAdmin);
  layout->addLayout(row);
  connect(add, &QPushButton::clicked, this, gui::Guarded([this] { OnAddDomain(); }));
  connect(remove, &QPushButton::clicked, this, gui::Guarded([this] { OnRemoveDomain(); }));
}

void UserAdmin::OnInitDialog(const AccountEditorInput& input) {
  try {
    if (input.Editing()) {
      // A missing account leaves the check box and the list untouched, but the chooser is still
      // filled below.
      if (auto account = LoadAccount(input.m_strID)) {
        remoteAdmin->setChecked(account->m_RemoteAdmin);
        AdminList rights(g_pDatabase);
        rights.m_strFilter = FormatFilter("UserID = %ld", account->m_ID);
        rights.Open();
        for (; !rights.IsEOF(); rights.MoveNext()) {
          // Each admin right is resolved to its domain name by its own query, and a right whose
          // domain is gone adds nothing.
          CDomains domain(g_pDatabase, {"ID", "Name"});
          domain.m_strFilter = FormatFilter("ID = %ld", rights.m_DomainID);
          domain.Open();
          if (!domain.IsEOF()) adminDomains->addItem(ToQ(domain.m_Name));
        }
      }
    }
    // An empty or non-numeric domain ID gives 0, which preselects a name only if some domain has
    // ID 0.
    const long wanted = input.m_strDomainID.trimmed().toLong();
    CDomains domains(g_pDatabase, {"ID", "Name"});
    domains.Open();
    QStringList names;
    QString selected;
    for (; !domains.IsEOF(); domains.MoveNext()) {
      names << ToQ(domains.m_Name);
      // The name is remembered rather than its position, because sorting below moves entries.
      if (domains.m_ID == wanted) selected = names.back();
    }
    names.sort(Qt::CaseInsensitive);
    chooser->addItems(names);
    // Without a wanted domain, the first sorted name is picked; a name findText cannot find gives
    // -1.
    const int index = selected.isEmpty() ? 0 : chooser->findText(selected, Qt::MatchExactly);
    chooser->setCurrentIndex(chooser->count() > 0 ? index : -1);
  } catch (const CDBException& e) {
    ShowInitError(this, e);
  }
}

std::optional<std::string> UserAdmin::OnOK(AccountRows& result) const {
  // Written before the domain check, so the values are in result even when this page refuses.
  result.fields.remoteAdmin = remoteAdmin->isChecked();
  result.adminDomains = ToStdList(ListTexts(*adminDomains));
  try {
    // The first listed name that is not a known domain becomes the refusal, named in the text.
    if (auto unknown = FirstUnknownDomain(*g_pDatabase, result.adminDomains)) {
      return UnknownAdminDomainText(*unknown);
    }
  } catch (const CDBException& e) {
    // A database error is returned as the refusal text.
    return e.m_strError;
  }
  return std::nullopt;
}

void UserAdmin::OnAddDomain() {
  // Trimmed, so leading or trailing spaces cannot create a near-duplicate entry.
  const QString name = chooser->currentText().trimmed();
  if (name.isEmpty()) return;
  // ListHolds is case-sensitive, so a name differing only in case is added as a new entry.
  if (ListHolds(*adminDomains, name)) {
    gui::MessageBox(this, "Duplicate domain found in table. This user is already administering this domain.",
                    "Duplicate Domain", gui::MB_ICONINFORMATION);
    return;
  }
  adminDomains->addItem(name);
}

void UserAdmin::OnRemoveDomain() {
  QListWidgetItem* item = adminDomains->currentItem();
  // Only a selected current item can be removed; otherwise the page only beeps.
  if (item == nullptr || !item->isSelected()) {
    gui::MessageBeep(gui::MB_OK);
    return;
  }
  // Deleting the item also takes it out of the list.
  delete item;
}

}  // namespace ostrane::console
