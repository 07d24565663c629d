#pragma once

// The console's shared database connection, through which the pages and dialogs
// open their own temporary record objects. Null until the main window opens it
// (CMailSheet::OnInitDialog) and again after the main window has gone.

#include "records/Database.h"

namespace ostrane::console {

extern CDatabase* g_pDatabase;

// The connect string of the shared connection.
inline constexpr char kConsoleConnect[] = "DSN=Ostrane;UID=admin;PWD=;";

}  // namespace ostrane::console
