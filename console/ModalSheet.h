#pragma once

// A modal property sheet with a single page and the buttons OK and Cancel (no
// Apply): the console's domain dialog, site bans and mail blocks. OK ends the
// sheet only when the page's OnOK accepts; a database error raised by it is
// shown with the driver's text and the sheet stays open, so nothing typed is lost.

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

 protected:
  // Puts the page on the sheet (once, from the derived constructor).
  void AddPage(QWidget* page, const QString& caption);
  // Checks and stores the page's values; false keeps the sheet open.
  virtual bool OnOK() = 0;

 private:
  QTabWidget* tabs_;
  QDialogButtonBox* buttons_;
};

}  // namespace ostrane::console
