#pragma once

// SIGTERM and SIGINT (kill, Ctrl-C, a service manager's stop) must not cut a
// message or a mailbox rewrite in the middle: they are taken by a thread of
// their own and handed to the program as a request to shut down in order.

#include <functional>

namespace ostrane {

// Blocks SIGTERM and SIGINT in the calling thread, and so in every thread it
// starts later (call it before any other thread exists), and starts a thread
// that calls `onSignal` for each of them that arrives. False when the thread
// cannot be started; the signals then keep their default action.
bool WatchShutdownSignals(std::function<void()> onSignal);

}  // namespace ostrane
