#pragma once

// The installation wizard's eight steps. Steps 2 to 7 go on only while every
// edit of the step holds text; step 4 and step 6 take an absolute directory,
// step 7 a confirmed password.

#include "tools/common/WizardPage.h"

#include <functional>
#include <string>

class QLineEdit;

namespace ostrane::tools {

struct InstallValues;

class CInstallIntro : public CWizardPage {
  Q_OBJECT
 public:
  explicit CInstallIntro(QWidget* parent = nullptr);
};

class CHostInfo : public CWizardPage {
  Q_OBJECT
 public:
  explicit CHostInfo(QWidget* parent = nullptr);
  QLineEdit* hostName;
  QLineEdit* hostIp;
};

class CDNSServer : public CWizardPage {
  Q_OBJECT
 public:
  explicit CDNSServer(QWidget* parent = nullptr);
  QLineEdit* nameServer;
};

class CSystemQue : public CWizardPage {
  Q_OBJECT
 public:
  explicit CSystemQue(QWidget* parent = nullptr);
  QLineEdit* queueDir;

 protected:
  bool OnWizardNext() override;
};

class CDomainName : public CWizardPage {
  Q_OBJECT
 public:
  explicit CDomainName(QWidget* parent = nullptr);
  QLineEdit* domainName;
  QLineEdit* domainIp;
};

class CDomainDir : public CWizardPage {
  Q_OBJECT
 public:
  explicit CDomainDir(QWidget* parent = nullptr);
  QLineEdit* domainDir;
  QLineEdit* accounts;

 protected:
  bool OnWizardNext() override;
};

class CAdminInfo : public CWizardPage {
  Q_OBJECT
 public:
  explicit CAdminInfo(QWidget* parent = nullptr);
  QLineEdit* adminName;
  QLineEdit* password;
  QLineEdit* confirmation;

 protected:
  bool OnWizardNext() override;
};

// Finish runs the installation (InstallProgressDialog) with what the steps
// collected, then lets the wizard close whatever its outcome.
class CInstallEnd : public CWizardPage {
  Q_OBJECT
 public:
  using Collect = std::function<InstallValues()>;
  CInstallEnd(Collect collect, std::string checkConnect, QWidget* parent = nullptr);

 protected:
  bool OnWizardFinish() override;

 private:
  Collect collect_;
  std::string checkConnect_;
};

}  // namespace ostrane::tools
