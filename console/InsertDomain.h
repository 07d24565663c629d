#pragma once

// The domain dialog: one row of [Domain] (name, IP address, mail directory,
// limit of accounts) entered for a new domain or changed for an existing one.
// The dialog only reads the database; the System page writes the row after OK.
// OK makes the last level of the mail directory; when it cannot be made the
// dialog says why and stays open.

#include "console/ModalSheet.h"
#include "mailstore/DomainDirectory.h"

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace ostrane::console {

// What the dialog hands back after OK.
struct DomainValues {
  QString name;
  QString ip;
  QString dir;
  long emailLimit = 0;
  long id = -1;                         // the edited domain's ID; -1 when adding, or when the row is gone
  DomainDirectoryResult directoryMade;  // the directory, made (or found) at OK
};

class CInsertDomainPage : public QWidget {
  Q_OBJECT

 public:
  explicit CInsertDomainPage(QWidget* parent = nullptr);

  // The ID of the domain to edit (the row the administrator chose, even where
  // two rows share a name); 0 or less when a new one is being added.
  void SetInputId(long id) { inputId_ = id; }

  // Shows empty fields for a new domain, else the stored values of the named one.
  void OnInitDialog();
  // "ADD" beside the directory: the folder chooser replaces the directory.
  void OnBrowse();
  // Takes the values from the fields and makes the directory; false (after
  // saying so) when the limit is no whole number, the values are refused
  // (CheckDomainFields: a blank name or address among them) or the directory
  // cannot be made. The directory
  // handed back is in its stored (normal) form.
  bool TakeValues();

  const DomainValues& Values() const { return values_; }

  QLineEdit& NameEdit() const { return *name_; }
  QLineEdit& IpEdit() const { return *ip_; }
  QLineEdit& DirEdit() const { return *dir_; }
  QLineEdit& LimitEdit() const { return *limit_; }
  QPushButton& BrowseButton() const { return *browse_; }

 private:
  void ShowValues();

  long inputId_ = -1;
  DomainValues values_;
  QLineEdit* name_;
  QLineEdit* ip_;
  QLineEdit* dir_;
  QLineEdit* limit_;
  QPushButton* browse_;
};

class CInsertDomain : public CModalSheet {
  Q_OBJECT

 public:
  // id: the domain to edit, or -1 to add one.
  explicit CInsertDomain(long id, QWidget* parent = nullptr);

  CInsertDomainPage& Page() const { return *page_; }
  // The values after OK.
  const DomainValues& Values() const { return page_->Values(); }

 protected:
  bool OnOK() override { return page_->TakeValues(); }

 private:
  CInsertDomainPage* page_;
};

}  // namespace ostrane::console
