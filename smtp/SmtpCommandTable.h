#pragma once

// The SMTP server's command words and their handlers.

#include "serverhost/CommandTable.h"

#include <string_view>

namespace ostrane {

class CMailSession;

// The entry of `word` (any case), or nullptr for a word the server does not know.
const CommandEntry<CMailSession>* LookupSmtpCommand(std::string_view word);

}  // namespace ostrane
