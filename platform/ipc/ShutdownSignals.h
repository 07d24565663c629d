#pragma once

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl-C, a service manager's stop, the end
// of the terminal) must not cut a message, a mailbox rewrite or a window's
// work in the middle: they are taken by a thread of their own and handed to
// the program as a request to shut down in order. Servers and GUI programs
// alike use this.

#include <functional>

namespace ostrane {

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread, and so in every thread it
// starts later (call it before any other thread exists), and starts a thread
// that calls `onSignal` (on that thread) for each of them that arrives. False when the thread
// cannot be started; the signals then keep their default action.
bool WatchShutdownSignals(std::function<void()> onSignal);

}  // namespace ostrane
