#pragma once

// The frame of every tool's wizard, as CModalSheet is the console's: pages of
// CWizardPage in order, Back, Next, Finish and Cancel, the current page's caption
// as the window title. The first page has no Back button; the last one shows
// Finish instead of Next. Leaving a page stops its animation, entering one plays
// it. Tests press the buttons through the click helpers, which do nothing while
// the button is disabled or hidden, as for a user.

#include <QWizard>

namespace ostrane::tools {

class CWizardPage;

class CWizardSheet : public QWizard {
  Q_OBJECT

 public:
  explicit CWizardSheet(QWidget* parent = nullptr);

  // Appends a page (pages are shown in the order added).
  void AddPage(CWizardPage* page);
  CWizardPage* ActivePage() const;

  void ClickNext();
  void ClickBack();
  void ClickFinish();
  void ClickCancel();
  // Whether the user could press the button now (shown and enabled).
  bool CanClick(WizardButton which) const;

  // Ends the wizard with `result` without asking the current page again (a page
  // that finished its work after a wait closes the wizard through this).
  void EndWizard(int result);
  // Enables or disables Back, Next, Finish and Cancel together: while a page
  // works, the wizard cannot be left, not even by closing its window or Escape.
  void EnableButtons(bool enable);

  // Finish and Cancel end here; the current page's animation stops with the wizard.
  void done(int result) override;

 private:
  void OnPageChanged();
  void Click(WizardButton which);

  CWizardPage* active_ = nullptr;
  bool working_ = false;
};

}  // namespace ostrane::tools
