#pragma once

// The frame of the sheets that edit one list belonging to a domain (site bans,
// mail blocks): one page, loaded from the database on Load(), whose list OK
// stores in place of the domain's stored one; Cancel stores nothing.

#include "console/ModalSheet.h"

#include <QString>
#include <QWidget>

namespace ostrane::console {

class CDomainListPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  void SetDomainId(long domainId) { domainId_ = domainId; }
  long DomainId() const { return domainId_; }

  // Reads the domain's name and shows its stored list; returns the name.
  QString OnInitDialog();
  // Replaces the domain's stored list with the one shown.
  virtual void OnOK() = 0;

 protected:
  virtual void ShowStoredList() = 0;

 private:
  long domainId_ = 0;
};

class CDomainListSheet : public CModalSheet {
  Q_OBJECT

 public:
  // Loads the page; the caption becomes the title prefix and the domain's name.
  void Load();

 protected:
  CDomainListSheet(const QString& caption, const QString& titlePrefix, CDomainListPage* page,
                   const QString& pageCaption, long domainId, QWidget* parent);
  CDomainListPage& DomainPage() const { return *page_; }
  bool OnOK() override;

 private:
  QString titlePrefix_;
  CDomainListPage* page_;
};

}  // namespace ostrane::console
