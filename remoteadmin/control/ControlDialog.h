#pragma once

// The frame of the control's dialogs: the dialog's fields above OK and Cancel.
// OK, clicked or called as accept(), ends the dialog only when OnOK accepts
// the values read from the fields; a failed check keeps it open with them.
// Every dialog runs modally through the UI seam, and every control carries an
// object name ("ok", "cancel", and each field's own).

#include "remoteadmin/control/DialogChecks.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class QDialogButtonBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ostrane::falkrin {

// What DoModal answers when the dialog ended with OK.
constexpr int kDialogOK = 1;

class CControlDialog : public QDialog {
  Q_OBJECT

 public:
  CControlDialog(const QString& caption, QWidget* parent = nullptr);

  // Runs the dialog modally; IDOK when it ended with OK.
  int DoModal();
  // Clicks OK the way the user does.
  void ClickOK();
  void accept() override;

 protected:
  QVBoxLayout& Body() const { return *body_; }
  // A form on the dialog, without a frame.
  QFormLayout& AddForm();
  // A titled group on the dialog with a form inside.
  QFormLayout& AddGroup(const QString& title, const QString& objectName);
  QPushButton& OkButton() const;
  // Checks the values; false keeps the dialog open.
  virtual bool OnOK() = 0;
  // Shows the notice when there is one; true when there is none.
  static bool Passes(const DialogCheck& check);

 private:
  QVBoxLayout* body_;
  QDialogButtonBox* buttons_;
};

// Runs a dialog made with a page as its parent, so that it ends with the
// sheet, then deletes it. `onOK` reads the dialog's values when it ended
// with OK; a dialog deleted while it ran (with its sheet) is not touched.
template <typename Dialog, typename OnOK>
void RunDialog(Dialog* dialog, OnOK onOK) {
  QPointer<Dialog> alive(dialog);
  const bool ok = dialog->DoModal() == kDialogOK;
  if (!alive) return;
  std::unique_ptr<Dialog> owned(dialog);
  if (ok) onOK(*dialog);
}

// The text of an edit as the link sends it (UTF-8).
std::string TextOf(const QLineEdit& edit);

}  // namespace ostrane::falkrin
