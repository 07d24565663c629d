#pragma once

// The console's main window "Vyn Server": the six pages (System, Administration,
// Connection, Users, Event Log, Statistics), the member record objects the pages
// work on, the live SMTP and POP3 sessions the servers announce, the tray icon
// and the window's own caption.

#include "console/ConsoleOptions.h"
#include "platform/loop/Message.h"
#include "records/CreditCard.h"
#include "records/DomainList.h"
#include "records/Domains.h"
#include "records/Groups.h"
#include "records/LogProps.h"
#include "records/OsAdminProps.h"
#include "records/OsMailProps.h"
#include "records/OsUserProps.h"
#include "records/PortSettings.h"
#include "records/QueryUsers.h"

#include <QWidget>

#include <memory>
#include <vector>

class QSystemTrayIcon;
class QTabWidget;
class QTreeWidget;

namespace ostrane::gui {
class QtWindowEndpoint;
}

namespace ostrane::console {

class CaptionBar;
class CPropertyPage;
class System;
class Administration;
class Connection;
class Users;
class EventLog;
class Statistics;

class CMailSheet : public QWidget {
  Q_OBJECT

 public:
  // Registers the window "Vyn Server" and opens the member record objects. When
  // one cannot be opened the driver's text is shown and Failed() answers true:
  // the console then ends.
  explicit CMailSheet(ConsoleOptions options, QWidget* parent = nullptr);
  ~CMailSheet() override;

  bool Failed() const { return failed_; }

  // Opens the shared connection, builds the pages shown at start, adds the tray
  // icon and starts the servers marked to run on start-up. False (after showing
  // the driver's text) when the shared connection cannot be opened.
  bool OnInitDialog();

  const ConsoleOptions& Options() const { return options_; }

  // Member record objects, each on a connection of its own.
  OsUserProps m_Users;
  CDomains m_Domains;
  OsMailProps m_System;
  CQueryUsers m_QueryUsers;
  CDomainList m_DomainList;
  OsAdminProps m_Admin;
  CCreditCard m_CreditCard;
  CPortSettings m_Ports;
  CGroups m_Groups;
  CLogProps m_EventLog;

  // The pages, in their order on the sheet (indexes 0 to 5).
  System& SystemPage() const { return *system_; }
  Administration& AdministrationPage() const { return *administration_; }
  Connection& ConnectionPage() const { return *connection_; }
  Users& UsersPage() const { return *users_; }
  EventLog& EventLogPage() const { return *eventLog_; }
  Statistics& StatisticsPage() const { return *statistics_; }
  CPropertyPage& Page(int index) const;
  int PageCount() const;
  // Shows a page (building it first when it is shown for the first time).
  void SetActivePage(int index);
  int ActivePageIndex() const;
  QTabWidget& Tabs() const { return *tabs_; }

  // Empty the Connection page's SMTP or POP3 session list.
  void ClearSmtpSessions();
  void ClearPop3Sessions();

  // A message posted to "Vyn Server" by another program.
  void OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam);
  void OnSmtpSessionOpened(WPARAM wParam, LPARAM lParam);
  void OnSmtpSessionClosed(WPARAM wParam);
  void OnPop3SessionOpened(WPARAM wParam, LPARAM lParam);
  void OnPop3SessionClosed(WPARAM wParam);
  void OnDomainsChanged();

  // The window's own caption.
  CaptionBar& Caption() const { return *caption_; }
  // Runs the wizard launcher modally.
  void ShowWizards();
  // The tray icon, when one was added at start.
  QSystemTrayIcon* TrayIcon() const { return trayIcon_; }
  // What a double click on the tray icon does: the window comes back.
  void RestoreFromTray();

 signals:
  // Another start of the console asked this one to come to the front.
  void raiseRequested();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool OpenMemberRecordsets();
  bool TrayAvailable() const;
  void AddTrayIcon();
  void StartServersMarkedForStartUp();

  ConsoleOptions options_;
  bool failed_ = false;
  std::unique_ptr<CDatabase> database_;
  std::unique_ptr<gui::QtWindowEndpoint> endpoint_;
  CaptionBar* caption_ = nullptr;
  QSystemTrayIcon* trayIcon_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  System* system_ = nullptr;
  Administration* administration_ = nullptr;
  Connection* connection_ = nullptr;
  Users* users_ = nullptr;
  EventLog* eventLog_ = nullptr;
  Statistics* statistics_ = nullptr;
};

}  // namespace ostrane::console
