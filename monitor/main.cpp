/*
 * The program's entry point, which hands its arguments to RunPryvel and returns its status.
 */
#include "monitor/PryvelApp.h"

int main(int argc, char** argv) { return ostrane::monitor::RunPryvel(argc, argv); }
