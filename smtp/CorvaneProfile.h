#pragma once

#include "serverhost/ServerProfile.h"

namespace ostrane {

// The SMTP server's place in the shared server host: its names, its 10-second
// sweep, its idle limits (longer while a message is collected) and replies, its
// console notifications, and a shutdown that tells every session.
const ServerProfile& CorvaneProfile();

}  // namespace ostrane
