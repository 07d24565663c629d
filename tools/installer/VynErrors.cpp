/*
 * Builds the installation's error texts from a "VYNERROR" prefix and the numeric code. Each text
 * then adds a fixed sentence, the driver's text, or a path and its errno.
 */
#include "tools/installer/VynErrors.h"

namespace ostrane::tools {
namespace {

// For example, VynError::QueuePath gives "VYNERROR 10005".
std::string Prefix(VynError code) { return "VYNERROR " + std::to_string(static_cast<int>(code)); }

// For example, ("append", "system") gives "... could not append system data to database. Please
// ensure ...".
std::string CannotWrite(VynError code, const char* verb, const char* what) {
  return Prefix(code) + " - System could not " + verb + " " + what +
         " data to database. Please ensure all database applications are closed, and try the installation again.";
}

}  // namespace

std::string VynErrorText(VynError code) {
  switch (code) {
    case VynError::NoDataSource:
      return Prefix(code) +
             " - Could not find the Ostrane data source. You may have either installed the ODBC source incorrectly, "
             "have incompatible drivers, or have not installed them at all. Run scripts/setup-datasource.sh "
             "--no-rows to install the SQLite3 ODBC driver, the data source \"Ostrane\" and an empty database "
             "(see \"First installation\" in the README), then run this wizard again.";
    case VynError::SystemAppend: return CannotWrite(code, "append", "system");
    case VynError::SystemUpdate: return CannotWrite(code, "update", "system");
    case VynError::AdminAppend: return CannotWrite(code, "append", "admin");
    case VynError::AdminUpdate: return CannotWrite(code, "update", "admin");
    // Codes without a text of their own get the prefix alone.
    default: return Prefix(code);
  }
}

std::string VynErrorText(VynError code, std::string_view driverText) {
  // SystemDatabase names "Systems", AdminDatabase names "Admin", and every other code names
  // "domain".
  const char* table = code == VynError::SystemDatabase ? "Systems" : code == VynError::AdminDatabase ? "Admin" : "domain";
  return Prefix(code) + " -There was an error when trying to open the " + table +
         " database. The response was: " + std::string(driverText);
}

std::string VynErrorText(VynError code, std::string_view partialPath, int error) {
  // The errno is written as its decimal value.
  return Prefix(code) + " - Could not create Path " + std::string(partialPath) + ". Error Code: " +
         std::to_string(error);
}

}  // namespace ostrane::tools
