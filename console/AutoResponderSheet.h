#pragma once

// The auto-responder editor "Auto Responder" with its one page.

#include "console/AccountSheet.h"

namespace ostrane::console {

class CAutoResponderPage;

class CAutoResponderSheet : public CAccountSheet {
  Q_OBJECT

 public:
  explicit CAutoResponderSheet(QWidget* parent = nullptr);
  CAutoResponderPage& Page() const { return *page_; }

 protected:
  void OnInitPages() override;
  std::optional<std::string> Collect(AccountRows& result, QString& domainName) override;

 private:
  CAutoResponderPage* page_;
};

}  // namespace ostrane::console
