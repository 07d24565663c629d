#pragma once

// "Corvane Database Patch": brings a database made for an older release up to
// the current schema by adding the two columns it lacks. Patch asks three
// confirmations, then runs both statements in one transaction, stepping the
// "Status" bar between short pauses; whatever the outcome, the dialog closes
// afterwards. While the statements run, Escape and the window's close are
// ignored like the disabled buttons. "About Patch..." sits in the dialog's context menu.

#include "tools/common/StepsDialog.h"

#include <memory>

class QProgressBar;
class QPushButton;

namespace ostrane {
class CDatabase;
class CImmediateTransaction;
}  // namespace ostrane

namespace ostrane::tools {

class CPatchDlg : public CStepsDialog {
  Q_OBJECT

 public:
  explicit CPatchDlg(QWidget* parent = nullptr);
  ~CPatchDlg() override;

  static constexpr int IDM_ABOUTBOX = 16;
  static constexpr char kConnect[] = "DSN=Ostrane;UID=admin;PWD=;";

  QProgressBar& Progress() const { return *progress_; }
  QPushButton& PatchButton() const { return *patch_; }

  // The Patch button: the confirmations, then ApplyPatch.
  void OnOK();
  // The context menu with "About Patch..." at a global position.
  void OnContextMenu(const QPoint& globalPos);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool Confirmed();
  void ApplyPatch();
  bool Execute(const char* statement, const char* failure);

  QProgressBar* progress_;
  QPushButton* patch_;
  QPushButton* cancel_;
  std::unique_ptr<CDatabase> database_;
  std::unique_ptr<CImmediateTransaction> transaction_;
};

}  // namespace ostrane::tools
