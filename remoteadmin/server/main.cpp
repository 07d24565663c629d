/*
 * Hands the command line to CDunmereApp::Main and exits with its result.
 */
#include "remoteadmin/server/DunmereApp.h"

int main(int argc, char** argv) {
  ostrane::dunmere::CDunmereApp app;
  return app.Main(argc, argv);
}
