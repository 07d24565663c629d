#pragma once

// A modal property sheet with the buttons OK and Cancel (no Apply): the
// console's domain dialog, site bans and mail blocks, and the account editors.
// OK, clicked or called as accept(), ends the sheet only when OnOK accepts; a
// database error raised by a click on OK is shown with the driver's text and the
// sheet stays open, so nothing typed is lost.

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QTabWidget;
class QWidget;

namespace ostrane::console {

class CModalSheet : public QDialog {
  Q_OBJECT

 public:
  CModalSheet(const QString& caption, QWidget* parent = nullptr);

  // Clicks OK the way the user does.
  void ClickOK();
  QTabWidget& Tabs() const { return *tabs_; }

  // Ends the sheet with OK when OnOK accepts; otherwise it stays open.
  void accept() override;

 protected:
  // Puts a page on the sheet (from the derived constructor).
  void AddPage(QWidget* page, const QString& caption);
  // Checks and stores or collects the pages' values; false keeps the sheet open.
  virtual bool OnOK() = 0;

 private:
  QTabWidget* tabs_;
  QDialogButtonBox* buttons_;
};

}  // namespace ostrane::console
