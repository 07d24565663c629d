#include "console/AdministrationPage.h"

#include "console/BannSheet.h"
#include "console/BlockUserSheet.h"
#include "console/ConsoleArt.h"
#include "console/ConsoleDatabase.h"
#include "console/MailSheet.h"
#include "console/SingleRow.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/SqlText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace ostrane::console {
namespace {

std::string Text(const QLineEdit& edit) { return edit.text().toStdString(); }

// A whole number typed in an edit, or nothing (after saying so).
std::optional<long> TakeInteger(QLineEdit& edit) {
  bool isNumber = false;
  const long value = edit.text().trimmed().toLong(&isNumber);
  if (!isNumber) {
    gui::AfxMessageBox("Please enter an integer.", gui::MB_OK | gui::MB_ICONEXCLAMATION);
    edit.setFocus();
    return std::nullopt;
  }
  return value;
}

// Each line of a name list carries the ID of its row: names need not be
// unique (card types are not checked, older databases may hold a post group
// twice), and a line acts on exactly the row it shows.
constexpr int kRowIdRole = Qt::UserRole;

QListWidgetItem* NameLine(const QString& name, long long id) {
  auto* item = new QListWidgetItem(name);
  item->setData(kRowIdRole, id);
  return item;
}

// Adds the edit's text as a row of a name list (card types, groups) and as a
// line of its list box.
template <typename Names>
void AddName(Names& table, QLineEdit& edit, QListWidget& list) {
  const QString text = edit.text();
  if (text.isEmpty()) return;
  table.AddNew();
  table.m_Name = text.toStdString();
  table.Update();
  list.addItem(NameLine(text, table.GetLastInsertId()));
  edit.clear();
}

// True when a row of the table holds the name, compared as the database
// compares names (without case).
template <typename Names>
bool NameExists(Names& table, const QString& name) {
  table.m_strFilter = FormatFilter("Name = '%s'", name.toStdString());
  table.Requery();
  const bool exists = !table.IsEOF();
  table.m_strFilter.clear();
  return exists;
}

// Deletes the row behind the list's selected line and removes the line.
template <typename Names>
void DeleteName(Names& table, QListWidget& list) {
  QListWidgetItem* item = list.currentItem();
  if (!item) return;
  table.m_strFilter = FormatFilter("ID = %ld", item->data(kRowIdRole).toLongLong());
  table.Requery();
  if (!table.IsEOF()) table.Delete();
  table.m_strFilter.clear();
  delete list.takeItem(list.row(item));
}

template <typename Names>
void FillNames(Names& table, QListWidget& list) {
  list.clear();
  table.m_strFilter.clear();
  table.Requery();
  for (; !table.IsEOF(); table.MoveNext()) list.addItem(NameLine(QString::fromStdString(table.m_Name), table.m_ID));
}

// A captioned box with a list of names, the edit of a new name and the
// buttons that add and delete one.
QGroupBox* NameListGroup(const QString& caption, QListWidget& list, QLineEdit& edit, QPushButton& add,
                         QPushButton& remove, QWidget* parent) {
  auto* group = new QGroupBox(caption, parent);
  auto* layout = new QGridLayout(group);
  layout->addWidget(&list, 0, 0, 1, 2);
  layout->addWidget(&edit, 1, 0, 1, 2);
  layout->addWidget(&add, 2, 0);
  layout->addWidget(&remove, 2, 1);
  return group;
}

}  // namespace

Administration::Administration(CMailSheet& sheet)
    : CPropertyPage(sheet, "Administration"),
      name_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      remote_(new QCheckBox("Allow Remote Administration", this)),
      sendNow_(new QCheckBox("Send Messages Immediately", this)),
      checkQue_(new QLineEdit(this)),
      return_(new QCheckBox("Return to Sender", this)),
      notify_(new QCheckBox("Notify PostMaster", this)),
      undeliveredTime_(new QLineEdit(this)),
      undeliveredType_(new QComboBox(this)),
      queueDir_(new QLineEdit(this)),
      browseQueue_(MakePictureButton(ButtonArt::Folder, "Choose the directory of the outgoing message queue", this)),
      groups_(new QListWidget(this)),
      groupEdit_(new QLineEdit(this)),
      addGroup_(MakePictureButton(ButtonArt::Add, "Add the post group typed above", this)),
      deleteGroup_(MakePictureButton(ButtonArt::Delete, "Delete the selected post group", this)),
      cards_(new QListWidget(this)),
      cardEdit_(new QLineEdit(this)),
      addCard_(MakePictureButton(ButtonArt::Add, "Add the card type typed above", this)),
      deleteCard_(MakePictureButton(ButtonArt::Delete, "Delete the selected card type", this)),
      save_(MakePictureButton(ButtonArt::Save, "Save the administration settings", this)),
      siteBans_(new QPushButton("Site Bans", this)),
      mailBlocks_(new QPushButton("Mail Blocks", this)) {
  password_->setEchoMode(QLineEdit::Password);
  // Index 0 days, 1 hours, 2 months: the stored value is the index.
  undeliveredType_->addItems({"days", "hours", "months"});
  groups_->setSortingEnabled(true);
  cards_->setSortingEnabled(true);

  auto* grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(new QLabel("User Name:", this), row, 0);
  grid->addWidget(name_, row++, 1);
  grid->addWidget(new QLabel("Password:", this), row, 0);
  grid->addWidget(password_, row++, 1);
  grid->addWidget(remote_, row++, 0, 1, 2);
  grid->addWidget(sendNow_, row++, 0, 1, 2);
  grid->addWidget(new QLabel("Check Outgoing Msg Que Every:", this), row, 0);
  grid->addWidget(checkQue_, row, 1);
  grid->addWidget(new QLabel("mins.", this), row++, 2);
  grid->addWidget(return_, row++, 0, 1, 2);
  grid->addWidget(notify_, row++, 0, 1, 2);
  grid->addWidget(new QLabel("Undelivered after:", this), row, 0);
  grid->addWidget(undeliveredTime_, row, 1);
  grid->addWidget(undeliveredType_, row++, 2);
  auto* queue = new QGroupBox("Message Que", this);
  auto* queueRow = new QGridLayout(queue);
  queueRow->addWidget(new QLabel("Directory:", queue), 0, 0);
  queueRow->addWidget(queueDir_, 0, 1);
  queueRow->addWidget(browseQueue_, 0, 2);
  grid->addWidget(queue, row++, 0, 1, 3);
  grid->setRowStretch(row++, 1);  // room left over stays below the fields
  grid->addWidget(NameListGroup("Post groups", *groups_, *groupEdit_, *addGroup_, *deleteGroup_, this), 0, 3, 7, 1);
  grid->addWidget(NameListGroup("Card types", *cards_, *cardEdit_, *addCard_, *deleteCard_, this), 0, 4, 7, 1);
  grid->addWidget(siteBans_, row, 0);
  grid->addWidget(mailBlocks_, row, 1);
  grid->addWidget(save_, row, 2);

  connect(save_, &QPushButton::clicked, this, gui::Guarded([this] { OnSave(); }));
  connect(addCard_, &QPushButton::clicked, this, gui::Guarded([this] { OnAddCard(); }));
  connect(deleteCard_, &QPushButton::clicked, this, gui::Guarded([this] { OnDeleteCard(); }));
  connect(addGroup_, &QPushButton::clicked, this, gui::Guarded([this] { OnAddGroup(); }));
  connect(deleteGroup_, &QPushButton::clicked, this, gui::Guarded([this] { OnDeleteGroup(); }));
  connect(browseQueue_, &QPushButton::clicked, this, gui::Guarded([this] { OnBrowseQueue(); }));
  connect(siteBans_, &QPushButton::clicked, this, gui::Guarded([this] { OnSiteBans(); }));
  connect(mailBlocks_, &QPushButton::clicked, this, gui::Guarded([this] { OnMailBlocks(); }));
}

// A database error while loading is shown with the driver's text; the page
// stays, so the console goes on.
void Administration::OnInitDialog() {
  // In the order of the stored values ReadStoredValues hands over.
  shown_.Add(*name_);
  shown_.Add(*password_);
  shown_.Add(*remote_);
  shown_.Add(*sendNow_);
  shown_.Add(*checkQue_);
  shown_.Add(*return_);
  shown_.Add(*notify_);
  shown_.Add(*undeliveredTime_);
  shown_.Add(*undeliveredType_);
  shown_.Add(*queueDir_);
  gui::GuardSlot([this] {
    ReadStoredValues();
    FillNames(Sheet().m_CreditCard, *cards_);
    FillNames(Sheet().m_Groups, *groups_);
  });
}

void Administration::OnSetActive() { gui::GuardSlot([this] { ReadStoredValues(); }); }

void Administration::ReadStoredValues() {
  OsAdminProps& admin = Sheet().m_Admin;
  admin.m_strFilter.clear();
  admin.Requery();
  const bool row = !admin.IsEOF();
  auto text = [row](const std::string& value) { return QVariant(row ? QString::fromStdString(value) : QString()); };
  auto number = [row](long value) { return QVariant(row ? QString::number(value) : QString()); };
  auto flag = [row](bool value) { return QVariant(row && value); };
  // A stored type outside "days", "hours", "months" shows the first.
  shown_.Read({text(admin.m_Name), text(admin.m_Password), flag(admin.m_Remote), flag(admin.m_SendNow),
               number(admin.m_CheckQue), flag(admin.m_Return), flag(admin.m_Notify), number(admin.m_UndeliveredTime),
               QVariant(row ? static_cast<int>(admin.m_UndeliveredType) : 0), text(admin.m_QueDir)});
}

void Administration::OnSave() {
  auto checkQue = TakeInteger(*checkQue_);
  if (!checkQue) return;
  auto undeliveredTime = TakeInteger(*undeliveredTime_);
  if (!undeliveredTime) return;
  // The SMTP server would retry its queue without pause.
  if (*checkQue < 1) {
    gui::AfxMessageBox(kCheckQueTooShortText, gui::MB_OK | gui::MB_ICONEXCLAMATION);
    checkQue_->setFocus();
    return;
  }

  // Only the fields changed since the page read the row are written, so values
  // stored meanwhile by another program stay; a missing row is added with every field.
  OsAdminProps& admin = Sheet().m_Admin;
  const bool added = RequerySingleRow(admin, g_pDatabase);
  auto changed = [&](Field field) { return added || shown_.Changed(field); };
  admin.Edit();
  if (changed(kNameField)) admin.m_Name = Text(*name_);
  if (changed(kPasswordField)) admin.m_Password = Text(*password_);
  if (changed(kRemoteField)) admin.m_Remote = remote_->isChecked();
  if (changed(kSendNowField)) admin.m_SendNow = sendNow_->isChecked();
  if (changed(kNotifyField)) admin.m_Notify = notify_->isChecked();
  if (changed(kCheckQueField)) admin.m_CheckQue = *checkQue;
  if (changed(kReturnField)) admin.m_Return = return_->isChecked();
  if (changed(kUndeliveredTimeField)) admin.m_UndeliveredTime = *undeliveredTime;
  if (changed(kUndeliveredTypeField)) admin.m_UndeliveredType = std::max(0, undeliveredType_->currentIndex());
  if (changed(kQueueDirField)) admin.m_QueDir = Text(*queueDir_);
  const bool written = admin.Update() || added;
  ReadStoredValues();
  gui::AfxMessageBox(written ? kAdminSavedText : kNothingChangedText, gui::MB_ICONINFORMATION);
}

void Administration::OnAddCard() { AddName(Sheet().m_CreditCard, *cardEdit_, *cards_); }

void Administration::OnDeleteCard() { DeleteName(Sheet().m_CreditCard, *cards_); }

// Members, the posting wizard and the user editor find a group by its name,
// so a second group of a name could never be told from the first.
void Administration::OnAddGroup() {
  const QString name = groupEdit_->text();
  if (!name.isEmpty() && NameExists(Sheet().m_Groups, name)) {
    gui::AfxMessageBox(QString("A post group named \"%1\" already exists. Please choose another name.").arg(name),
                       gui::MB_OK | gui::MB_ICONEXCLAMATION);
    groupEdit_->setFocus();
    return;
  }
  AddName(Sheet().m_Groups, *groupEdit_, *groups_);
}

void Administration::OnDeleteGroup() {
  if (!groups_->currentItem()) return;
  if (gui::AfxMessageBox("Are you sure you wish to delete this Group? This may affect multiple Users.",
                         gui::MB_YESNO | gui::MB_ICONQUESTION) != gui::IDYES) {
    return;
  }
  DeleteName(Sheet().m_Groups, *groups_);
}

void Administration::OnBrowseQueue() {
  if (auto folder = gui::Ui().ChooseFolder(this, "Select a directory for use as your Outgoing Message Que:",
                                           queueDir_->text())) {
    queueDir_->setText(*folder);
    queueDir_->end(false);
  }
}

void Administration::OnDomainMenu(bool bans) {
  CDomains& domains = Sheet().m_Domains;
  domains.m_strFilter.clear();
  domains.Requery();
  domainIds_.clear();
  QMenu menu(this);
  // Each entry carries its domain's ID, and the menu holds nothing else, so a
  // chosen ID never stands for another command of the page.
  for (; !domains.IsEOF(); domains.MoveNext()) {
    gui::AddMenuCommand(menu, static_cast<int>(domains.m_ID), QString::fromStdString(domains.m_Name));
    domainIds_.push_back(domains.m_ID);
  }
  const int chosen = gui::Ui().TrackPopupMenu(menu, QCursor::pos());
  if (std::find(domainIds_.begin(), domainIds_.end(), chosen) == domainIds_.end()) return;
  if (bans) {
    CBannSheet sheet(chosen);
    sheet.Load();
    gui::Ui().RunModal(sheet);
  } else {
    CBlockUserSheet sheet(chosen);
    sheet.Load();
    gui::Ui().RunModal(sheet);
  }
}

}  // namespace ostrane::console
