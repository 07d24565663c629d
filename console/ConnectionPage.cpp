#include "console/ConnectionPage.h"

#include "console/ConsoleDatabase.h"
#include "console/MailSheet.h"
#include "console/SingleRow.h"
#include "platform/gui/SlotGuard.h"
#include "platform/gui/Ui.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>

namespace ostrane::console {
namespace {

constexpr char kSaved[] =
    "Ports and Resolver Info saved. These will take affect the next time the Mail services load up.";
constexpr const char* kPortLabels[] = {"SMTP:", "POP3:", "Password:", "Admin:"};

QTreeWidget* MakeSessionList(const QString& secondColumn, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setColumnCount(2);
  list->setHeaderLabels({"Thread", secondColumn});
  list->setColumnWidth(0, 50);
  list->setColumnWidth(1, 125);
  return list;
}

QGroupBox* SessionGroup(const QString& title, QTreeWidget* list, const QString& killText, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(list);
  // The servers take no request to end a session from the console: the button does nothing.
  layout->addWidget(new QPushButton(killText, group), 0, Qt::AlignRight);
  return group;
}

int PortIndexOf(const std::string& name) {
  for (int i = 0; i < 4; ++i) {
    if (QString::fromStdString(name).compare(Connection::kPortNames[i], Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace

// The session lists exist from the page's construction, so that notifications
// arriving before the page was shown are kept.
Connection::Connection(CMailSheet& sheet)
    : CPropertyPage(sheet, "Connection"),
      smtpSessions_(MakeSessionList("IP Address", this)),
      pop3Sessions_(MakeSessionList("UserName", this)) {
  auto* layout = new QVBoxLayout(this);
  auto* sessions = new QHBoxLayout;
  sessions->addWidget(SessionGroup("SMTP Server", smtpSessions_, "Kill SMTP Session", this));
  sessions->addWidget(SessionGroup("POP3 Server", pop3Sessions_, "Kill POP3 Session", this));
  layout->addLayout(sessions);
}

void Connection::OnInitDialog() {
  auto* group = new QGroupBox("Ports", this);
  auto* form = new QFormLayout(group);
  for (int i = 0; i < 4; ++i) {
    ports_[i] = new QLineEdit(group);
    ports_[i]->setObjectName(QString(kPortNames[i]).toLower() + "Port");
    form->addRow(kPortLabels[i], ports_[i]);
  }
  auto* note = new QLabel(
      "The POP3 server listens on port 110 and the remote administration server on port 998, "
      "whatever is stored here.",
      group);
  note->setWordWrap(true);
  form->addRow(note);
  disableReverseLookup_ = new QCheckBox("Disable Reverse Resolution on Host Name Lookups", this);
  save_ = new QPushButton("SAVE", this);
  connect(save_, &QPushButton::clicked, this, gui::Guarded([this] { OnSave(); }));
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  layout->addWidget(group);
  layout->addWidget(disableReverseLookup_);
  layout->addWidget(save_, 0, Qt::AlignRight);

  // Each field shows the first row of its name; a name without a row shows nothing.
  CPortSettings& ports = Sheet().m_Ports;
  ports.m_strFilter.clear();
  ports.Requery();
  std::array<bool, 4> shown{};
  for (; !ports.IsEOF(); ports.MoveNext()) {
    const int index = PortIndexOf(ports.m_Name);
    if (index < 0 || shown[index]) continue;
    shown[index] = true;
    ports_[index]->setText(QString::number(ports.m_Num));
  }
  OsMailProps& system = Sheet().m_System;
  system.m_strFilter.clear();
  system.Requery();
  disableReverseLookup_->setChecked(!system.IsEOF() && system.m_DisableReverseLookup);
}

std::optional<long> Connection::ParsePort(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > 5) return std::nullopt;
  for (QChar c : trimmed) {
    if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
  }
  const long port = trimmed.toLong();
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

void Connection::OnSave() {
  // Every field is checked before anything is written. An empty field of a name
  // that has no row asks for none.
  std::array<std::optional<long>, 4> values{};
  CPortSettings& ports = Sheet().m_Ports;
  ports.m_strFilter.clear();
  ports.Requery();
  std::array<bool, 4> hasRow{};
  for (; !ports.IsEOF(); ports.MoveNext()) {
    const int index = PortIndexOf(ports.m_Name);
    if (index >= 0) hasRow[index] = true;
  }
  for (int i = 0; i < 4; ++i) {
    const QString text = ports_[i]->text();
    if (text.trimmed().isEmpty() && !hasRow[i]) continue;
    values[i] = ParsePort(text);
    if (!values[i]) {
      gui::AfxMessageBox(QString("\"%1\" is not a port number for %2. Port numbers run from 1 to 65535. "
                                 "Nothing was saved.")
                             .arg(text, kPortNames[i]),
                         gui::MB_ICONEXCLAMATION);
      ports_[i]->setFocus();
      return;
    }
  }

  // The first row of each name is the one shown and the one written; a name
  // without a row gets one.
  ports.Requery();
  std::array<bool, 4> written{};
  for (; !ports.IsEOF(); ports.MoveNext()) {
    const int index = PortIndexOf(ports.m_Name);
    if (index < 0 || written[index]) continue;
    written[index] = true;
    if (!values[index] || ports.m_Num == *values[index]) continue;
    ports.Edit();
    ports.m_Num = *values[index];
    ports.Update();
  }
  for (int i = 0; i < 4; ++i) {
    if (written[i] || !values[i]) continue;
    ports.AddNew();
    ports.m_Name = kPortNames[i];
    ports.m_Num = *values[i];
    ports.Update();
  }

  // Only the switch is written, so other columns changed meanwhile by another
  // page or program keep their values.
  // A missing row is added, with the switch and the other columns' defaults.
  OsMailProps& system = Sheet().m_System;
  RequerySingleRow(system, g_pDatabase);
  system.Edit();
  system.m_DisableReverseLookup = disableReverseLookup_->isChecked();
  system.Update();

  gui::AfxMessageBox(kSaved, gui::MB_ICONINFORMATION);
}

}  // namespace ostrane::console
