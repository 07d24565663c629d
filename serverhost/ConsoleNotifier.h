#pragma once

#include "platform/loop/Message.h"

namespace ostrane {

// Posts `message` to the console window when it runs; false (and nothing else)
// when it does not. Never waits: the messages of every thread go to the
// console in the order they were posted, through one thread of the process
// that waits while the console's queue is full (seconds at most) and traces a
// message it finally drops. Safe from any thread.
bool PostToConsole(unsigned message, WPARAM wParam, LPARAM lParam);

}  // namespace ostrane
