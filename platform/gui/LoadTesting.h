#pragma once

// What tests of log file loads share: running a step while a load is under
// way, and waiting until every reading thread ended.

#include <functional>

namespace ostrane::gui {

class CapturedOutputList;

// Runs `start` (which starts a load into `list`), then `action` as the load's
// first rows show, while the rest of a file of several blocks is still to be
// read; false when no rows showed in time.
bool WhenLoadShowsRows(CapturedOutputList& list, const std::function<void()>& start, std::function<void()> action);

// Waits until every reading thread, cancelled ones too, ended and what they
// handed over was handled; false when they did not end in time.
bool WaitForReadingThreads();

}  // namespace ostrane::gui
