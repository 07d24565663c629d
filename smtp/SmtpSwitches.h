#pragma once

namespace ostrane {

// The [System] logging switches the SMTP listener hands to every session.
struct SmtpSwitches {
  bool logConnect = false;
  bool logDisconnect = false;
  bool logDataTransfer = false;
  bool logErrors = false;
  bool logSmtp = false;
  bool disableReverseLookup = false;
};

}  // namespace ostrane
