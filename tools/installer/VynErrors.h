#pragma once

// The installation's error messages, each beginning with "VYNERROR" and its code.

#include <string>
#include <string_view>

namespace ostrane::tools {

enum class VynError {
  NoDataSource = 10001,
  SystemDatabase = 10002,
  SystemAppend = 10003,
  SystemUpdate = 10004,
  QueuePath = 10005,
  AdminDatabase = 10006,
  AdminAppend = 10007,
  AdminUpdate = 10008,
  DomainDatabase = 10009,
  DomainPath = 10011,
};

// The message of an error without details (10001, 10003, 10004, 10007, 10008).
std::string VynErrorText(VynError code);
// A database error with the driver's text (10002, 10006, 10009).
std::string VynErrorText(VynError code, std::string_view driverText);
// A directory that could not be made (10005, 10011): the partial path and errno.
std::string VynErrorText(VynError code, std::string_view partialPath, int error);

}  // namespace ostrane::tools
