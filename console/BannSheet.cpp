/*
 * Loads, edits and stores one domain's ordered allow and block rules over IPv4 ranges.
 * ReadBannRules turns the domain's [Banns] rows, sorted by [Sequence], into BannRule values.
 * CBannPage shows each rule as a list line that also carries the packed rule under kRangeRole.
 * Admit and Block parse the typed pattern into a new line at the end, and Up and Down move the
 * selected line. At OK the page unpacks every line in list order, and ReplaceBannRules deletes the
 * domain's rows and inserts the list again inside one transaction.
 */
#include "console/BannSheet.h"

#include "console/ConsoleDatabase.h"
#include "console/EditorWidgets.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"
#include "records/ImmediateTransaction.h"
#include "records/OsBann.h"
#include "records/SqlText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace ostrane::console {
namespace {

// A list line keeps its rule's ranges beside its text, so a rule read from the
// database is stored back exactly as it was, whatever its text shows.
constexpr int kRangeRole = Qt::UserRole;

// Flattens a rule into one QVariant list: allow first, then lo and hi for each octet in order.
// Four octets give nine values: allow, lo1, hi1, …, lo4, hi4.
QVariant PackRule(const BannRule& rule) {
  QList<QVariant> values{rule.allow};
  for (const OctetRange& octet : rule.range) values << octet.lo << octet.hi;
  return values;
}

// Reverses PackRule: octet i reads its lo at index 1+2i and its hi at 2+2i. QList::value gives a
// default QVariant past the end, so a short list yields false and zeros instead of failing.
BannRule UnpackRule(const QVariant& data) {
  const QList<QVariant> values = data.toList();
  BannRule rule;
  rule.allow = values.value(0).toBool();
  for (std::size_t i = 0; i < rule.range.size(); ++i) {
    rule.range[i] = {values.value(1 + 2 * static_cast<int>(i)).toInt(), values.value(2 + 2 * static_cast<int>(i)).toInt()};
  }
  return rule;
}

}  // namespace

// Columns IP1 to IP4 hold octets one to four. Sorting by [Sequence] puts the rules in the order
// ReplaceBannRules numbered them.
std::vector<BannRule> ReadBannRules(CDatabase& db, long domainId) {
  OsBann rows(&db);
  rows.m_strFilter = FormatFilter("DomainID = %ld", domainId);
  rows.m_strSort = "[Sequence]";
  rows.Open();
  std::vector<BannRule> rules;
  for (; !rows.IsEOF(); rows.MoveNext()) {
    rules.push_back({rows.m_Allow,
                     {{{rows.m_IP1_Lo, rows.m_IP1_Hi},
                       {rows.m_IP2_Lo, rows.m_IP2_Hi},
                       {rows.m_IP3_Lo, rows.m_IP3_Hi},
                       {rows.m_IP4_Lo, rows.m_IP4_Hi}}}});
  }
  return rules;
}

// The delete and every insert run inside one transaction. Commit is reached only after the last
// row's Update returns.
void ReplaceBannRules(CDatabase& db, long domainId, const std::vector<BannRule>& rules) {
  CImmediateTransaction transaction(db);
  db.ExecuteSQL(FormatFilter("delete from [Banns] where [DomainID] = %ld", domainId));
  OsBann row(&db);
  // Pre-incremented, so the first rule is stored with Sequence 1 and the last with the rule count.
  long sequence = 0;
  for (const BannRule& rule : rules) {
    row.AddNew();
    row.m_DomainID = domainId;
    row.m_Allow = rule.allow;
    row.m_Sequence = ++sequence;
    row.m_IP1_Lo = rule.range[0].lo;
    row.m_IP1_Hi = rule.range[0].hi;
    row.m_IP2_Lo = rule.range[1].lo;
    row.m_IP2_Hi = rule.range[1].hi;
    row.m_IP3_Lo = rule.range[2].lo;
    row.m_IP3_Hi = rule.range[2].hi;
    row.m_IP4_Lo = rule.range[3].lo;
    row.m_IP4_Hi = rule.range[3].hi;
    row.Update();
  }
  transaction.Commit();
}

// Grid columns: 0 holds the "IP:" label, 1 the pattern field, buttons and help text, 2 the list
// spanning rows 1 to 4, and 3 the Up and Down buttons.
CBannPage::CBannPage(QWidget* parent)
    : CDomainListPage(parent),
      pattern_(new QLineEdit(this)),
      rules_(new QListWidget(this)),
      admit_(new QPushButton("Admit -->", this)),
      block_(new QPushButton("Block-->", this)),
      delete_(new QPushButton("Delete", this)),
      up_(new QPushButton("Up", this)),
      down_(new QPushButton("Down", this)) {
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("IP:", this), 0, 0);
  grid->addWidget(pattern_, 0, 1);
  grid->addWidget(admit_, 1, 1);
  grid->addWidget(block_, 2, 1);
  grid->addWidget(delete_, 3, 1);
  grid->addWidget(new QLabel("* = Any value ( Wildcard )\nnnn = Exact IP Address\nnnn-nnn = Range of Addresses", this),
                  4, 0, 1, 2);
  grid->addWidget(new QLabel("Connection Sequence ", this), 0, 2);
  grid->addWidget(rules_, 1, 2, 4, 1);
  grid->addWidget(up_, 1, 3);
  grid->addWidget(down_, 2, 3);
  connect(admit_, &QPushButton::clicked, this, gui::Guarded([this] { OnAdmit(); }));
  connect(block_, &QPushButton::clicked, this, gui::Guarded([this] { OnBlock(); }));
  connect(delete_, &QPushButton::clicked, this, gui::Guarded([this] { OnDelete(); }));
  connect(up_, &QPushButton::clicked, this, gui::Guarded([this] { OnUp(); }));
  connect(down_, &QPushButton::clicked, this, gui::Guarded([this] { OnDown(); }));
}

// Clears first, so showing the list again never doubles the lines.
void CBannPage::ShowStoredList() {
  rules_->clear();
  for (const BannRule& rule : ReadBannRules(*g_pDatabase, DomainId())) AppendRule(rule);
}

void CBannPage::OnOK() {
  std::vector<BannRule> rules;
  // Rules come from each line's packed data, not its text, so a rule read from the database is
  // written back with the same ranges.
  for (int row = 0; row < rules_->count(); ++row) rules.push_back(UnpackRule(rules_->item(row)->data(kRangeRole)));
  ReplaceBannRules(*g_pDatabase, DomainId(), rules);
}

// On a bad pattern the typed text stays in the field to be corrected. Only a parsed pattern is
// appended and clears the field.
void CBannPage::AddRule(bool allow) {
  auto range = ParseBannPattern(pattern_->text().toStdString());
  if (!range) {
    gui::AfxMessageBox("Invalid filter format.", gui::MB_OK);
    return;
  }
  AppendRule({allow, *range});
  pattern_->clear();
}

void CBannPage::AppendRule(const BannRule& rule) {
  // Constructing the item with rules_ as its list appends it as the last line.
  auto* item = new QListWidgetItem(QString::fromStdString(FormatBannRule(rule)), rules_);
  item->setData(kRangeRole, PackRule(rule));
}

void CBannPage::OnDelete() {
  if (!RemoveSelectedLine(*rules_)) gui::MessageBeep();
}

// Beeps without a selection or when the move would leave the list. Row 0 with step -1 gives target
// -1, and the last row with +1 gives count(). Re-selecting the moved item lets repeated presses
// keep moving the same line.
void CBannPage::Move(int step) {
  const int row = rules_->currentRow();
  const int target = row + step;
  if (!HasSelectedLine(*rules_) || target < 0 || target >= rules_->count()) {
    gui::MessageBeep();
    return;
  }
  QListWidgetItem* item = rules_->takeItem(row);
  rules_->insertItem(target, item);
  rules_->setCurrentItem(item);
}

// The sheet gets the captions, a new page and the domain id.
CBannSheet::CBannSheet(long domainId, QWidget* parent)
    : CDomainListSheet("Site Banns", "Ban(s) for Domain: ", new CBannPage, "Site Bans", domainId, parent) {}

}  // namespace ostrane::console
