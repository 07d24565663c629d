#pragma once

// The stored form of message text. Mailbox and queue bodies keep the lines as
// they go on the wire, so that readers send them unchanged: a line that begins
// with "." is stored with one more "." in front. Text the suite composes itself
// (forward and auto-reply copies, failure notices, group posts) goes through
// DotStuffed before it is written.

#include <string>
#include <string_view>

namespace ostrane {

// `text` with a "." added before every "." that begins a line: at the start of
// the text and after each LF.
std::string DotStuffed(std::string_view text);

}  // namespace ostrane
