#pragma once

#include "platform/loop/Message.h"

namespace ostrane {

// Posts `message` to the console window when it runs; false (and nothing else)
// when it does not. Never waits for the console. Safe from any thread.
bool PostToConsole(unsigned message, WPARAM wParam, LPARAM lParam);

}  // namespace ostrane
