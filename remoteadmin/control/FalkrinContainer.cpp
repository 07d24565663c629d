// falkrin-container: hosts the Falkrin control. "--register" and
// "--unregister" call the exports of the falkrin.so beside it and print the
// result; otherwise the window loads the control from its registered path.

#include "remoteadmin/control/ContainerWindow.h"

#include "platform/base/Paths.h"
#include "platform/com/ClassRegistry.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

int RunRegistration(bool unregister) {
  const auto path = ostrane::ExecutableDir() / "falkrin.so";
  ostrane::com::ControlLibrary library(path);
  if (!library.Loaded()) {
    std::fprintf(stderr, "falkrin-container: %s\n", library.Error().c_str());
    return 1;
  }
  const ostrane::com::HRESULT hr = unregister ? library.Unregister() : library.Register();
  std::printf("%s: %s\n", unregister ? ostrane::com::kUnregisterServer : ostrane::com::kRegisterServer,
              ostrane::com::FormatHresult(hr).c_str());
  // An exit status keeps 8 bits: any failure is 1.
  return hr == ostrane::com::S_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--register") == 0 || std::strcmp(argv[1], "--unregister") == 0)) {
    return RunRegistration(std::strcmp(argv[1], "--unregister") == 0);
  }
  QApplication app(argc, argv);
  // The program's name captions the control's plain message boxes. It is not
  // the display name: Qt would append that to the title of every window, and
  // the control's windows carry titles of their own.
  QApplication::setApplicationName("Falkrin Container");
  ostrane::falkrin::ContainerWindow window;
  window.show();
  return app.exec();
}
