/*
 * Names the profile file after the application name, lower-cased and passed through SafeObjectName
 * before ProfileFile places it.
 */
#include "toolkit/state/AppProfile.h"

#include "platform/base/Paths.h"
#include "platform/diag/Profile.h"

#include <QCoreApplication>

namespace ostrane::toolkit {

std::filesystem::path AppProfileFile() {
  return ProfileFile(SafeObjectName(QCoreApplication::applicationName().toLower().toStdString()));
}

}  // namespace ostrane::toolkit
