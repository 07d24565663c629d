/*
 * Holds the single definition of the shared connection pointer, initially null.
 */
#include "console/ConsoleDatabase.h"

namespace ostrane::console {

CDatabase* g_pDatabase = nullptr;

}  // namespace ostrane::console
