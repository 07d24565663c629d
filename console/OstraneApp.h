#pragma once

// The console program: one instance per run directory; a second start only asks
// the first to come to the front and ends.

namespace ostrane::console {

// The whole program; returns its exit code.
int RunConsole(int argc, char** argv);

}  // namespace ostrane::console
