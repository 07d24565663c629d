#pragma once

// The "Connection" page: the live SMTP and POP3 sessions the main window collects
// from the servers' notifications, and the port numbers and reverse-lookup switch.

#include "console/PropertyPage.h"

class QTreeWidget;

namespace ostrane::console {

class Connection : public CPropertyPage {
  Q_OBJECT

 public:
  explicit Connection(CMailSheet& sheet);

  // Columns "Thread" and "IP Address".
  QTreeWidget& SmtpSessions() const { return *smtpSessions_; }
  // Columns "Thread" and "UserName".
  QTreeWidget& Pop3Sessions() const { return *pop3Sessions_; }

 private:
  QTreeWidget* smtpSessions_;
  QTreeWidget* pop3Sessions_;
};

}  // namespace ostrane::console
