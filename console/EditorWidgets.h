#pragma once

// The widget builders live in platform/gui, shared with the other GUI programs;
// the console's pages keep calling them by their short names.

#include "platform/gui/EditorWidgets.h"

namespace ostrane::console {

using gui::AddEdit;
using gui::CharacterCount;
using gui::HasSelectedLine;
using gui::LimitCharacters;
using gui::ListHoldsExactly;
using gui::ListTexts;
using gui::MakeButton;
using gui::MakeCheck;
using gui::MakeSortedList;
using gui::RemoveSelectedLine;

}  // namespace ostrane::console
