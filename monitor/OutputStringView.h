#pragma once

// The frame's client: the shared list of captured output (three columns on
// light grey, newest row on top) with its Erase, save and load steps.

#include "platform/gui/CapturedOutputList.h"

namespace ostrane::monitor {

using COutputStringView = gui::CapturedOutputList;

}  // namespace ostrane::monitor
