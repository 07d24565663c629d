/*
 * QWizard frame for the tools. It follows currentIdChanged to swap the window title and start and
 * stop the page animations. Its click helpers act only when a user could press the button. While
 * EnableButtons has disabled the buttons, its working_ flag makes done() ignore every close until
 * EndWizard ends the dialog directly.
 */
#include "tools/common/WizardSheet.h"

#include "platform/gui/SlotGuard.h"
#include "tools/common/WizardPage.h"

#include <QAbstractButton>

namespace ostrane::tools {

CWizardSheet::CWizardSheet(QWidget* parent) : QWizard(parent) {
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  // Guarded reports an exception thrown in the page hooks instead of letting it escape the signal.
  connect(this, &QWizard::currentIdChanged, this, gui::Guarded([this](int) { OnPageChanged(); }));
}

void CWizardSheet::AddPage(CWizardPage* page) { addPage(page); }

// Null when there is no current page or it is not a CWizardPage.
CWizardPage* CWizardSheet::ActivePage() const { return qobject_cast<CWizardPage*>(currentPage()); }

void CWizardSheet::OnPageChanged() {
  // The page being left is stopped before active_ moves on to the new one.
  if (active_) active_->OnKillActive();
  active_ = ActivePage();
  // A page that is not a CWizardPage leaves the title as it was.
  if (!active_) return;
  setWindowTitle(active_->Caption());
  active_->OnSetActive();
}

bool CWizardSheet::CanClick(WizardButton which) const {
  const QAbstractButton* b = button(which);
  // A hidden or disabled button counts as not pressable.
  return b && b->isVisible() && b->isEnabled();
}

void CWizardSheet::Click(WizardButton which) {
  if (CanClick(which)) button(which)->click();
}

void CWizardSheet::ClickNext() { Click(NextButton); }
void CWizardSheet::ClickBack() { Click(BackButton); }
void CWizardSheet::ClickFinish() { Click(FinishButton); }
void CWizardSheet::ClickCancel() { Click(CancelButton); }

void CWizardSheet::EndWizard(int result) {
  working_ = false;
  if (active_) active_->OnKillActive();
  // QDialog::done bypasses both QWizard::done and the working_ check below, so this closes even
  // while a page is working.
  QDialog::done(result);
}

void CWizardSheet::done(int result) {
  // While working, every done is ignored: Finish, Cancel, Escape and closing the window.
  if (working_) return;
  QWizard::done(result);
  // The animation is stopped only once the dialog has really hidden.
  if (!isVisible() && active_) active_->OnKillActive();
}

void CWizardSheet::EnableButtons(bool enable) {
  // Disabling the buttons marks the wizard as working; enabling them clears the mark.
  working_ = !enable;
  for (WizardButton which : {BackButton, NextButton, FinishButton, CancelButton}) {
    if (QAbstractButton* b = button(which)) b->setEnabled(enable);
  }
}

}  // namespace ostrane::tools
