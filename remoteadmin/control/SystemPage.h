#pragma once

// The sheet's "System" page (full administrators only): the name server and
// the administrator login with their Change buttons, the SMTP and POP3
// services' Start/Stop buttons and states, and the domains' Add and Delete.
// Building the page asks for INFO; its six buttons stay disabled until INFO's
// reply has arrived.

#include "remoteadmin/control/AdminPage.h"
#include "remoteadmin/control/CommandArguments.h"
#include "remoteadmin/control/LinkAction.h"

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrane::falkrin {

class SystemPage : public AdminPage {
  Q_OBJECT

 public:
  explicit SystemPage(AdminSheet& sheet);

  bool DeletionPending() const { return deletionPending_; }

  void OnInfo(const LinkResult& result);
  void OnAccepted(const LinkResult& result);
  // The DOMAIN list asked for by Delete is complete.
  void OnDomainsForDeletion(const std::vector<std::string>& names);

 protected:
  void OnInitDialog() override;

 private:
  void OnAddDomain();
  void OnChangeAdministrator();
  void OnChangeNameServer();
  void OnDeleteDomain();
  void OnService(const std::string& service, QPushButton& button);
  void ShowService(const std::string& service, bool running);
  // Keeps the value of a command for its result while `send` writes it. A
  // click refused (link busy, value refused) sends nothing and keeps the value
  // of the command still waiting, so its result reaches the right field.
  void Remember(std::string& field, const std::string& value, const std::function<Refusal()>& send);

  QLineEdit* nameServer_;
  QLineEdit* administrator_;
  QPushButton* changeNameServer_;
  QPushButton* changeAdministrator_;
  QPushButton* smtp_;
  QLabel* smtpState_;
  QPushButton* pop_;
  QLabel* popState_;
  QPushButton* addDomain_;
  QPushButton* deleteDomain_;

  bool deletionPending_ = false;
  std::string service_;  // of the last start or stop request sent
  std::string sent_;     // the last name server, administrator or domain sent
};

}  // namespace ostrane::falkrin
