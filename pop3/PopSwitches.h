#pragma once

namespace ostrane {

// The [System] event switches the POP3 listener hands to every session.
struct PopSwitches {
  bool logConnect = false;
  bool logDisconnect = false;
  bool logDataTransfer = false;  // carried along; no POP3 event uses it
  bool logErrors = false;
  bool logPop3 = false;
};

}  // namespace ostrane
