#pragma once

// The forward editor "Forward List" with its one page.

#include "console/AccountSheet.h"

namespace ostrane::console {

class CAddForwardPage;

class CAddForwards : public CAccountSheet {
  Q_OBJECT

 public:
  explicit CAddForwards(QWidget* parent = nullptr);
  CAddForwardPage& Page() const { return *page_; }

 protected:
  void OnInitPages() override;
  std::optional<std::string> Collect(AccountRows& result, QString& domainName) override;

 private:
  CAddForwardPage* page_;
};

}  // namespace ostrane::console
