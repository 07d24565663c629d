/*
 * Starts the console by passing the command line to RunConsole.
 */
#include "console/OstraneApp.h"

int main(int argc, char** argv) { return ostrane::console::RunConsole(argc, argv); }
