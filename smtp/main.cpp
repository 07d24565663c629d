/*
 * Hands the command line to the application and returns its exit status.
 */
#include "smtp/CorvaneApp.h"

int main(int argc, char** argv) {
  ostrane::CCorvaneApp app;
  return app.Main(argc, argv);
}
