#pragma once

// The domain wizard: four pages that add one mail domain to a running
// installation and tell the console about it.

#include "tools/common/WizardSheet.h"
#include "tools/domainwizard/DomainCreation.h"
#include "tools/domainwizard/DomainPages.h"

#include <string>

namespace ostrane::tools {

class CMyPropertySheet : public CWizardSheet {
  Q_OBJECT

 public:
  // connect: where the rows go.
  explicit CMyPropertySheet(std::string connect = kConnect, QWidget* parent = nullptr);

  static constexpr char kConnect[] = "ODBC;DSN=Ostrane";

  const DomainAnswers& Answers() const { return answers_; }

  CMyPropertyPage1* page1;
  CMyPropertyPage2* page2;
  CMyPropertyPage3* page3;
  CMyPropertyPage4* page4;

 private:
  DomainAnswers answers_;
};

}  // namespace ostrane::tools
