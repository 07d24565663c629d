#pragma once

#include "serverhost/ServerProfile.h"

namespace ostrane::dunmere {

// The remote administration server's place in the shared server host: its
// names, a sweep first after 4.5 s and then every 30 s, the 240-second idle
// limit with its replies, no console notifications, and a shutdown that only
// shuts down the listener's sending side (the sessions end with the process).
const ServerProfile& DunmereProfile();

}  // namespace ostrane::dunmere
