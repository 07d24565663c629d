#pragma once

// A dialog that runs a stepped procedure (CTimedSteps). While the procedure
// runs, Escape and the window's close are ignored: dropping it half way would
// leave its work undone without a word, so the procedure ends the dialog
// itself. Before it starts and after it ended, both close the dialog as usual.

#include "tools/common/TimedSteps.h"

#include <QDialog>

namespace ostrane::tools {

class CStepsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CStepsDialog(QWidget* parent = nullptr) : QDialog(parent) {}

  // Escape and the window's close both arrive here.
  void reject() override;

 protected:
  CTimedSteps& Steps() { return steps_; }
  // Whether Escape and close are ignored now: by default while the steps run.
  virtual bool Busy() const { return steps_.Running(); }

 private:
  CTimedSteps steps_{this};
};

}  // namespace ostrane::tools
