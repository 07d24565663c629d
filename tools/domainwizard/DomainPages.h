#pragma once

// The domain wizard's four pages, each with the wizards' animation: a welcome,
// the domain's name and address, its mailbox directory, and a summary whose
// Finish makes the directory, adds the domain and tells the console.

#include "tools/common/WizardPage.h"
#include "tools/domainwizard/DomainCreation.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrane::tools {

class CMyPropertyPage1 : public CWizardPage {
  Q_OBJECT
 public:
  explicit CMyPropertyPage1(QWidget* parent = nullptr);
};

// Name and address, copied to the answers on every change.
class CMyPropertyPage2 : public CWizardPage {
  Q_OBJECT
 public:
  CMyPropertyPage2(DomainAnswers& answers, QWidget* parent = nullptr);
  QLineEdit* name;
  QLineEdit* ip;

 private:
  DomainAnswers& answers_;
};

// Base directory (typed or browsed) and directory name; the mailbox directory
// in the answers follows every change. The base must be an absolute path: the
// servers read the stored directory from wherever they were started.
class CMyPropertyPage3 : public CWizardPage {
  Q_OBJECT
 public:
  CMyPropertyPage3(DomainAnswers& answers, QWidget* parent = nullptr);
  void OnBrowse();
  QPushButton* browse;
  QLineEdit* base;
  QLineEdit* dirName;

 protected:
  bool OnWizardNext() override;

 private:
  DomainAnswers& answers_;
};

class CMyPropertyPage4 : public CWizardPage {
  Q_OBJECT
 public:
  // connect: where the rows go.
  CMyPropertyPage4(const DomainAnswers& answers, std::string connect, QWidget* parent = nullptr);
  void OnSetActive() override;
  QLabel* name;
  QLabel* ip;
  QLabel* dir;

 protected:
  bool OnWizardFinish() override;

 private:
  void NotifyAndClose();

  const DomainAnswers& answers_;
  std::string connect_;
};

}  // namespace ostrane::tools
