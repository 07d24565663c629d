/*
 * Starts the POP3 server and returns what its Main returns.
 */
#include "pop3/SellivoApp.h"

int main(int argc, char** argv) {
  ostrane::CSellivoApp app;
  return app.Main(argc, argv);
}
