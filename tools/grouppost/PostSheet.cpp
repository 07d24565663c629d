/*
 * Builds the wizard from its three pages; pages 2 and 3 share answers_, and data copies connect
 * before finish takes it.
 */
#include "tools/grouppost/PostSheet.h"

#include <utility>

namespace ostrane::tools {

CPostSheet::CPostSheet(std::string connect, LockWait wait, QWidget* parent)
    : CWizardSheet(parent),
      intro(new CPostIntro(this)),
      data(new CPostData(answers_, connect, this)),
      finish(new CPostFinish(answers_, std::move(connect), std::move(wait), this)) {
  AddPage(intro);
  AddPage(data);
  AddPage(finish);
}

}  // namespace ostrane::tools
