#pragma once

// Messages of the console's own window besides the servers' notifications.

#include "platform/loop/Message.h"

namespace ostrane::console {

// Posted by a second start of the console to the running one: come to the front.
// Kept well clear of the numbers the servers and wizards post (WM_USER + n).
constexpr unsigned WM_CONSOLE_RAISE = 0x8000 + 1;

}  // namespace ostrane::console
