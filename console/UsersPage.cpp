/*
 * Shows the "Users" page: a tree with one top-level item per domain, five category items under
 * each, and account items under the Users, Auto Responders and Forwards/Aliases categories, each
 * holding its account key. Search, add, delete and properties commands run modal editors or
 * dialogs and update the database. They then change the tree item by item instead of rebuilding
 * it, so the tree and the database can drift apart until RebuildTree runs again. Account kinds are
 * found from the text of an item's category, and categories are found by their text when new items
 * are added.
 */
#include "console/UsersPage.h"

#include "console/AccountEditorSupport.h"
#include "console/AccountRows.h"
#include "console/AddForwards.h"
#include "console/AdvancedQuery.h"
#include "console/AutoResponderSheet.h"
#include "console/ConsoleDatabase.h"
#include "console/DomainAccounts.h"
#include "console/EditorWidgets.h"
#include "console/SearchUser.h"
#include "console/UserInfo.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/DBException.h"
#include "records/Domains.h"
#include "records/QueryUsers.h"
#include "records/SqlText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <memory>

namespace ostrane::console {
namespace {

const QString kUsersCategory = "Users";
const QString kForwardsCategory = "Forwards/Aliases";
const QString kAutoRespondersCategory = "Auto Responders";

// The text of one category item and the index of its image in images_.
struct Category {
  const char* text;
  int image;
};
// The order here is the child order under every domain item, and RebuildTree's switch picks
// categories by their index in this array.
constexpr Category kCategories[] = {
    {"Users", Users::kUserImage},           {"Mailing Lists", 2}, {"Auto Responders", Users::kAutoResponderImage},
    {"Executables", 4},                     {"Forwards/Aliases", Users::kForwardImage},
};

// The tree's seven 16-pixel images: a coloured tile with a letter each
// (domain, user, mailing list, auto responder, executable, spare, forward).
QList<QIcon> MakeImages() {
  const struct {
    QColor colour;
    const char* letter;
  } looks[] = {{QColor(40, 90, 170), "D"},  {QColor(40, 140, 60), "U"}, {QColor(150, 110, 30), "L"},
               {QColor(150, 50, 150), "A"}, {QColor(90, 90, 90), "X"},  {QColor(120, 120, 120), ""},
               {QColor(190, 80, 30), "F"}};
  QList<QIcon> images;
  for (const auto& look : looks) {
    // Filled transparent so that the corners outside the rounded tile show through.
    QPixmap tile(16, 16);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setBrush(look.colour);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(1, 1, 14, 14, 3, 3);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    // An empty letter leaves a plain tile.
    painter.drawText(tile.rect(), Qt::AlignCenter, look.letter);
    // Painting is ended before the pixmap is turned into an icon.
    painter.end();
    images << QIcon(tile);
  }
  return images;
}

// An account item keeps its account's key, so that it can be found when the account has gone.
constexpr int kAccountIdRole = Qt::UserRole;

// Only the three categories that hold accounts are recognised here; "Mailing Lists" and
// "Executables" are not.
bool IsCategoryText(const QString& text) {
  return text == kUsersCategory || text == kForwardsCategory || text == kAutoRespondersCategory;
}

}  // namespace

Users::Users(CMailSheet& sheet)
    : CPropertyPage(sheet, "Users"),
      images_(MakeImages()),
      tree_(new QTreeWidget),
      keyword_(new QLineEdit),
      allFields_(MakeCheck("Check All Search Fields", "AllFields")),
      byNumericId_(MakeCheck("By Numeric ID", "ByNumericId")),
      byName_(MakeCheck("By Name", "ByName")),
      byUserName_(MakeCheck("By UserName", "ByUserName")),
      searchDomain_(new QComboBox) {
  tree_->setObjectName("Tree");
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  // With a custom policy, the tree emits customContextMenuRequested instead of showing a default
  // menu.
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  keyword_->setObjectName("Keyword");
  searchDomain_->setObjectName("SearchDomain");

  auto* search = MakeButton("Begin Search", "BeginSearch");
  auto* advanced = MakeButton("Advanced SQL Search", "AdvancedSearch");
  auto* add = MakeButton("Add", "Add");
  auto* remove = MakeButton("Delete", "Delete");
  auto* update = MakeButton("Update", "Update");

  auto* searchBox = new QGridLayout;
  searchBox->addWidget(keyword_, 0, 0, 1, 2);
  searchBox->addWidget(allFields_, 1, 0);
  searchBox->addWidget(byNumericId_, 1, 1);
  searchBox->addWidget(byName_, 2, 0);
  searchBox->addWidget(byUserName_, 2, 1);
  searchBox->addWidget(searchDomain_, 3, 0, 1, 2);
  searchBox->addWidget(search, 4, 0);
  searchBox->addWidget(advanced, 4, 1);
  auto* side = new QVBoxLayout;
  side->addLayout(searchBox);
  side->addStretch();
  side->addWidget(add);
  side->addWidget(remove);
  side->addWidget(update);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(tree_, 1);
  layout->addLayout(side);

  connect(search, &QPushButton::clicked, this, gui::Guarded([this] { OnSearch(); }));
  connect(advanced, &QPushButton::clicked, this, gui::Guarded([this] { OnAdvancedSearch(); }));
  connect(add, &QPushButton::clicked, this, gui::Guarded([this] { OnAdd(); }));
  connect(remove, &QPushButton::clicked, this, gui::Guarded([this] { OnDelete(); }));
  connect(update, &QPushButton::clicked, this, gui::Guarded([this] { OnUpdate(); }));
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, gui::Guarded([this](QTreeWidgetItem* item) {
            // Double-clicking makes the item current, because OnUpdate acts on the current item.
            tree_->setCurrentItem(item);
            OnUpdate();
          }));
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, gui::Guarded([this](const QPoint& position) {
            // A click on empty space keeps the earlier current item, so the menu then acts on that
            // item.
            if (QTreeWidgetItem* item = tree_->itemAt(position)) tree_->setCurrentItem(item);
            OnTreeRightClick();
          }));
}

void Users::OnInitDialog() {
  // The search's domain list is sorted; RebuildTree fills it.
  RebuildTree();
}

void Users::RebuildTree() {
  // Without a database nothing is cleared either, so a tree built earlier stays as it was.
  if (g_pDatabase == nullptr) return;
  tree_->clear();
  searchDomain_->clear();
  CDomains domains(g_pDatabase, {"ID", "Name"});
  domains.Open();
  QStringList names;
  for (; !domains.IsEOF(); domains.MoveNext()) {
    const QString name = ToQ(domains.m_Name);
    names << name;
    // Built apart from the tree and added whole: the view lays itself out once
    // per domain instead of once per account.
    auto domainItem = std::make_unique<QTreeWidgetItem>(QStringList{name});
    domainItem->setIcon(0, images_[kDomainImage]);
    // Raw pointers to children that domainItem owns; they stay valid for as long as domainItem
    // holds them.
    QTreeWidgetItem* categories[std::size(kCategories)];
    for (std::size_t i = 0; i < std::size(kCategories); ++i) {
      categories[i] = new QTreeWidgetItem(domainItem.get(), {kCategories[i].text});
      categories[i]->setIcon(0, images_[kCategories[i].image]);
    }
    for (const DomainAccount& account : DomainAccounts(*g_pDatabase, domains.m_ID)) {
      // 0, 2 and 4 are the positions of Users, Auto Responders and Forwards/Aliases in
      // kCategories, so reordering that array means changing these cases.
      int category = -1;
      switch (account.type) {
        case AccountUser: category = 0; break;
        case AccountAutoResponder: category = 2; break;
        case AccountForward: category = 4; break;
        default: break;  // other kinds are not shown
      }
      if (category < 0) continue;
      auto* item = new QTreeWidgetItem(categories[category], {ToQ(account.userName)});
      item->setIcon(0, images_[kCategories[category].image]);
      // The key lets RemoveAccountItems find the item later by ID, whatever its text.
      item->setData(0, kAccountIdRole, QVariant::fromValue(account.id));
    }
    tree_->addTopLevelItem(domainItem.release());
  }
  // Only the search chooser is sorted; the tree keeps the order in which domains were read.
  names.sort(Qt::CaseInsensitive);
  searchDomain_->addItems(names);
  // An empty domain list leaves the chooser with no selection.
  searchDomain_->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

Users::Kind Users::KindOf(const QTreeWidgetItem* item) {
  // Only items two levels down (domain, category, account) can be accounts; a domain or category
  // item gives kNotAccount.
  if (item == nullptr || item->parent() == nullptr || item->parent()->parent() == nullptr) return kNotAccount;
  // The kind comes from the parent's text, so items under "Mailing Lists" or "Executables" give
  // kNotAccount.
  const QString category = item->parent()->text(0);
  if (category == kUsersCategory) return kUserKind;
  if (category == kForwardsCategory) return kForwardKind;
  if (category == kAutoRespondersCategory) return kAutoResponderKind;
  return kNotAccount;
}

std::optional<long> Users::KnownDomainId(const QString& name) {
  if (auto id = DomainIdByName(*g_pDatabase, FromQ(name))) return id;
  // An unknown name is reported here, so callers only have to return on an empty result.
  gui::MessageBox(this, "The domain \"" + name + "\" does not exist.", Caption(), gui::MB_ICONEXCLAMATION);
  return std::nullopt;
}

void Users::RunCommand(int command) {
  switch (command) {
    case kNewUser: OnNewUser(); break;
    case kNewForward: OnNewForward(); break;
    case kNewAutoResponder: OnNewAutoResponder(); break;
    case kAdd: OnAdd(); break;
    case kDelete: OnDelete(); break;
    case kProperties: OnUpdate(); break;
    case kSort: OnSort(); break;
    default: break;  // mailing lists and executables have no editor
  }
}

void Users::OnAdd() {
  m_strDomainName.clear();
  if (QTreeWidgetItem* item = tree_->currentItem()) {
    // A domain item names itself, and a category item names its parent domain. An account item
    // gives its category, which is replaced below by the grandparent domain.
    const QTreeWidgetItem* named = item->parent() != nullptr ? item->parent() : item;
    m_strDomainName = named->text(0);
    // Checking the parent keeps a top-level domain that happens to be called "Users" from being
    // mistaken for a category.
    if (IsCategoryText(m_strDomainName) && named->parent() != nullptr) m_strDomainName = named->parent()->text(0);
  }
  QMenu menu;
  gui::AddMenuCommand(menu, kNewUser, "Add New &User");
  gui::AddMenuCommand(menu, kNewForward, "Add New &Forward/Alias");
  gui::AddMenuCommand(menu, kNewMailingList, "Add New &Mailing List");
  gui::AddMenuCommand(menu, kNewAutoResponder, "Add New &Auto Responder");
  gui::AddMenuCommand(menu, kNewExecutable, "Add New &Executable");
  // The chosen command goes to RunCommand; the mailing list and executable commands reach its
  // default and do nothing.
  RunCommand(gui::Ui().TrackPopupMenu(menu, QCursor::pos()));
}

void Users::AddNewAccount(const std::function<std::unique_ptr<CAccountSheet>()>& makeEditor, int image,
                          const QString& category) {
  for (;;) {
    // Each pass makes a new editor, so a retry never sees the rejected values.
    std::unique_ptr<CAccountSheet> editor = makeEditor();
    // The editor opens on the domain picked in the tree, or with none when OnAdd found no current
    // item.
    editor->input.m_strDomainName = m_strDomainName;
    if (gui::Ui().RunModal(*editor) != gui::IDOK) break;
    // The editor may end on a different domain, so the domain it returns is checked again here.
    const auto domainId = KnownDomainId(editor->DomainName());
    if (!domainId) break;
    const AddedAccount added = AddAccount(*g_pDatabase, *domainId, editor->Result());
    // Only this exact refusal text loops back into a new editor; any other refusal ends the add.
    if (added.refusal == kDuplicateAccountText) {
      gui::MessageBox(this, kDuplicateAccountText, Caption(), gui::MB_ICONINFORMATION);
      continue;  // the editor again, empty but for the domain
    }
    if (!added.Added()) {
      gui::MessageBox(this, ToQ(added.refusal), Caption(), gui::MB_ICONEXCLAMATION);
      break;
    }
    // AddAccountItem returns nullptr when the domain or its category is not in the tree. The
    // account is then stored but not shown until the tree is rebuilt.
    if (QTreeWidgetItem* item = AddAccountItem(editor->DomainName(), ToQ(editor->Result().fields.userName), image,
                                               category)) {
      item->setData(0, kAccountIdRole, QVariant::fromValue(added.id));
    }
    break;
  }
  // Cleared so that a later add does not start with this domain.
  m_strDomainName.clear();
}

void Users::OnNewUser() {
  AddNewAccount([] { return std::make_unique<CUserInfo>(); }, kUserImage, kUsersCategory);
}

void Users::OnNewForward() {
  AddNewAccount([] { return std::make_unique<CAddForwards>(); }, kForwardImage, kForwardsCategory);
}

void Users::OnNewAutoResponder() {
  AddNewAccount([] { return std::make_unique<CAutoResponderSheet>(); }, kAutoResponderImage,
                kAutoRespondersCategory);
}

void Users::OnDelete() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (KindOf(item) == kNotAccount) {
    gui::MessageBox(this, "You must select a user/forward from the tree in order to delete the account.", Caption(),
                    gui::MB_ICONEXCLAMATION);
    return;
  }
  // The item's text is both the name in the warning and the user name looked up below.
  const QString name = item->text(0);
  if (!gui::AskYesNo(this,
                     "WARNING: You are about to delete \"" + name +
                         "\" from the database. Are you sure you wish to do this?",
                     Caption())) {
    return;
  }
  // KindOf has already shown that the grandparent exists, and the grandparent is the domain item.
  const auto domainId = KnownDomainId(item->parent()->parent()->text(0));
  if (!domainId) return;
  CQueryUsers found(g_pDatabase, {"UserID"});
  found.m_strFilter = FormatFilter("UserName = '%s' and DomainID = %ld", FromQ(name), *domainId);
  found.Open();
  // Either a failed lookup or a failed delete gives the message.
  if (found.IsEOF() || !DeleteAccount(*g_pDatabase, found.m_UserID)) {
    // Gone already: its item goes all the same.
    gui::MessageBox(this, "The account \"" + name + "\" no longer exists.", Caption(), gui::MB_ICONEXCLAMATION);
  }
  // The item goes whether or not the account was found, unless the domain itself was unknown
  // above.
  delete item;
}

void Users::OnUpdate() {
  QTreeWidgetItem* item = tree_->currentItem();
  const Kind kind = KindOf(item);
  if (kind == kNotAccount) {
    gui::MessageBox(this, "You must select an account from the tree in order to access the account.", Caption(),
                    gui::MB_ICONEXCLAMATION);
    return;
  }
  const auto domainId = KnownDomainId(item->parent()->parent()->text(0));
  if (!domainId) return;
  CQueryUsers found(g_pDatabase, {"UserID", "DomainID"});
  found.m_strFilter = FormatFilter("UserName = '%s' and DomainID = %ld", FromQ(item->text(0)), *domainId);
  found.Open();
  // An account missing from its domain loses its item and opens no editor.
  if (found.IsEOF()) {
    gui::MessageBox(this, "The account \"" + item->text(0) + "\" no longer exists.", Caption(),
                    gui::MB_ICONEXCLAMATION);
    delete item;
    return;
  }
  // The keys go as text, the form in which the editor input holds them.
  OpenAccount(*domainId, kind, QString::number(found.m_UserID), QString::number(found.m_DomainID));
}

void Users::OpenAccount(long domainId, int kind, const QString& idText, const QString& domainIdText) {
  std::unique_ptr<CAccountSheet> editor;
  switch (kind) {
    case kUserKind: editor = std::make_unique<CUserInfo>(); break;
    case kForwardKind: editor = std::make_unique<CAddForwards>(); break;
    case kAutoResponderKind: editor = std::make_unique<CAutoResponderSheet>(); break;
    // A kind with no editor returns before anything is looked up or shown.
    default: return;
  }
  editor->input.m_strID = idText;
  editor->input.m_strDomainID = domainIdText;
  // The key is parsed back from text to match tree items and to update the account; non-numeric
  // text gives 0.
  const long id = idText.toLong();
  // An account deleted since it was listed opens no editor, and leaves the tree.
  if (!LoadAccount(idText)) {
    gui::MessageBox(this, kAccountGoneText, Caption(), gui::MB_ICONEXCLAMATION);
    RemoveAccountItems(id);
    return;
  }
  // Cancelling leaves both the database and the tree untouched.
  if (gui::Ui().RunModal(*editor) != gui::IDOK) return;
  if (auto refusal = UpdateAccount(*g_pDatabase, id, domainId, editor->Result())) {
    gui::MessageBox(this, ToQ(*refusal), Caption(), gui::MB_ICONEXCLAMATION);
    // Only the account-gone refusal changes the tree; any other refusal leaves the items in place.
    if (*refusal == kAccountGoneText) RemoveAccountItems(id);
  }
}

void Users::RemoveAccountItems(long id) {
  QList<QTreeWidgetItem*> gone;
  // Items are gathered first and deleted afterwards, because deleting during the walk would break
  // the iterator.
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
    const QVariant itemId = (*it)->data(0, kAccountIdRole);
    // Domain and category items carry no key, nor do items made through InsertAccountItem, so none
    // of them ever matches.
    if (itemId.isValid() && itemId.toLongLong() == id) gone << *it;
  }
  qDeleteAll(gone);  // account items have no children
}

void Users::OnTreeRightClick() {
  QMenu menu;
  gui::AddMenuCommand(menu, kAdd, "&Add");
  gui::AddMenuCommand(menu, kDelete, "&Delete");
  gui::AddMenuCommand(menu, kProperties, "&Properties");
  gui::AddMenuCommand(menu, kSort, "&Sort");
  // The menu commands act on the current item, which the context-menu handler set beforehand when
  // the click hit an item.
  RunCommand(gui::Ui().TrackPopupMenu(menu, QCursor::pos()));
}

void Users::OnSort() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (item == nullptr) return;
  // A top-level current item sorts the domains themselves.
  QTreeWidgetItem* parent = item->parent() != nullptr ? item->parent() : tree_->invisibleRootItem();
  // Sorting can reorder a domain's category items. AddAccountItem finds categories by text, so it
  // keeps working afterwards.
  parent->sortChildren(0, Qt::AscendingOrder);
}

bool Users::InsertAccountItem(const QString& domainName, const QString& accountName, int image,
                              const QString& category) {
  // No key is stored on this item, so RemoveAccountItems never finds it.
  return AddAccountItem(domainName, accountName, image, category) != nullptr;
}

QTreeWidgetItem* Users::AddAccountItem(const QString& domainName, const QString& accountName, int image,
                                       const QString& category) {
  for (int root = 0; root < tree_->topLevelItemCount(); ++root) {
    QTreeWidgetItem* domain = tree_->topLevelItem(root);
    if (domain->text(0) != domainName) continue;
    // Only the first five children, the category items, are searched; std::min covers a domain
    // with fewer children.
    for (int child = 0; child < std::min(domain->childCount(), 5); ++child) {
      QTreeWidgetItem* group = domain->child(child);
      if (group->text(0) != category) continue;
      auto* item = new QTreeWidgetItem(group, {accountName});
      // QList::value gives an empty icon for an image index outside the list.
      item->setIcon(0, images_.value(image));
      return item;
    }
    // The first domain with the name decides the result; later domains with the same name are not
    // searched.
    return nullptr;
  }
  return nullptr;
}

void Users::OnSearch() {
  KeywordSearch search{FromQ(keyword_->text()), allFields_->isChecked(), byNumericId_->isChecked(),
                       byName_->isChecked(), byUserName_->isChecked()};
  // The keyword is not trimmed, so a keyword made only of spaces passes this check.
  if (search.keyword.empty()) {
    gui::MessageBox(this, "No keyword defined to Query off of. Please define your query in the Search Group.",
                    Caption(), gui::MB_ICONEXCLAMATION);
    return;
  }
  // At least one search field must be ticked.
  if (!search.allFields && !search.byNumericId && !search.byName && !search.byUserName) {
    gui::MessageBox(this, "No fields defined to Query off of. Please define your query in the Search Group.",
                    Caption(), gui::MB_ICONEXCLAMATION);
    return;
  }
  const auto domainId = KnownDomainId(searchDomain_->currentText());
  if (!domainId) return;
  CSearchUser results(this);
  // The filter is built from the keyword options and limited to the chosen domain.
  results.m_strFilter = BuildKeywordFilter(search, *domainId);
  if (gui::Ui().RunModal(results) != gui::IDOK) return;
  // The result's m_nType is passed plus one as the kind OpenAccount switches on; a value with no
  // editor opens nothing.
  OpenAccount(*domainId, results.m_nType + 1, QString::number(results.m_lID), QString::number(results.m_lDomainID));
}

void Users::OnAdvancedSearch() {
  CAdvancedQuery query(this);
  if (gui::Ui().RunModal(query) != gui::IDOK) return;
  // The kind from the query is passed as it is, and its domain ID serves both as the number and as
  // the text.
  OpenAccount(query.m_lDomainID, query.m_nKind, QString::number(query.m_lID), QString::number(query.m_lDomainID));
}

}  // namespace ostrane::console
