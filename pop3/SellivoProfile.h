#pragma once

#include "serverhost/ServerProfile.h"

namespace ostrane {

// The POP3 server's place in the shared server host: its names, its sweep (first
// after 4.5 s, then every 30 s), its 120-second idle limit that never cuts a
// session while it streams a message, its console notifications, and a
// shutdown that leaves the sessions to end with the process.
const ServerProfile& SellivoProfile();

}  // namespace ostrane
