/*
 * Ignores Escape and close while Busy() reports the steps as running.
 */
#include "tools/common/StepsDialog.h"

namespace ostrane::tools {

void CStepsDialog::reject() {
  if (!Busy()) QDialog::reject();
}

}  // namespace ostrane::tools
