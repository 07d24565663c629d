#pragma once

#include <string>

namespace ostrane {

// A server's message box: one line "caption: text\n" (line breaks in either
// part turned into blanks) written with a single write to standard error, and
// "caption: text" once to the debug channel. Never waits for a reader.
void ServerMessageBox(const std::string& caption, const std::string& text);

// The line as written to standard error (without the final "\n").
std::string ServerMessageBoxLine(const std::string& caption, const std::string& text);

}  // namespace ostrane
