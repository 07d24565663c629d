#pragma once

// "User Query Results": runs one filter over the accounts' lookup view, lists
// the matching accounts and hands back the one the administrator picks.

#include <QDialog>

#include <string>

class QTreeWidget;

namespace ostrane {
class CDatabase;
}

namespace ostrane::console {

class CSearchUser : public QDialog {
  Q_OBJECT

 public:
  // database: the connection the query runs on (the shared one unless given).
  explicit CSearchUser(QWidget* parent = nullptr, CDatabase* database = nullptr);

  // Set before the dialog runs.
  std::string m_strFilter;

  // Runs the query and fills the list (done when the dialog is first shown). A
  // failed query shows the driver's text and closes this list, nothing else.
  // False when the query failed.
  bool Fill();

  // Get User (OK, or a double click on a row).
  void OnGetUser();

  // After OK: the chosen account.
  long m_lID = 0;
  int m_nType = 0;
  long m_lDomainID = 0;

  QTreeWidget& Results() const { return *results_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CDatabase* database_;
  QTreeWidget* results_;
  bool filled_ = false;
};

}  // namespace ostrane::console
