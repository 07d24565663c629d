#pragma once

// The modal sheet the console's account editors share: its pages are built and
// loaded once when it is first shown, and its OK collects every page's values,
// or shows why one is refused and stays open. The sheet only reads the
// database; after OK the caller writes the rows from Result().

#include "console/AccountEditorSupport.h"
#include "console/AccountRows.h"
#include "console/ModalSheet.h"

#include <optional>
#include <string>

namespace ostrane::console {

class CAccountSheet : public CModalSheet {
  Q_OBJECT

 public:
  // Set before the sheet runs.
  AccountEditorInput input;

  // Loads every page once (done when the sheet is first shown).
  void InitPages();

  // After OK: the account's values and the domain chosen in the editor.
  const AccountRows& Result() const { return result_; }
  const QString& DomainName() const { return domainName_; }

 protected:
  CAccountSheet(const QString& caption, QWidget* parent);

  virtual void OnInitPages() = 0;
  // Copies the pages' values into `result`; the refusal text when one is refused.
  virtual std::optional<std::string> Collect(AccountRows& result, QString& domainName) = 0;

  bool OnOK() override;
  void showEvent(QShowEvent* event) override;

 private:
  bool initialised_ = false;
  AccountRows result_;
  QString domainName_;
};

}  // namespace ostrane::console
