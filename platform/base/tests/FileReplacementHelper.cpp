// Saves a file as the tests' other user or a process about to be killed does:
//   save FILE TEXT           replaces FILE's content by TEXT; the error on stderr, exit 1
//   hold FILE BYTES READY    begins replacing FILE, writes BYTES bytes, makes the
//                            file READY and waits, never committing

#include "platform/base/FileReplacement.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "save" && argc == 4) {
    const auto error = ostrane::ReplaceFileContent(argv[2], argv[3]);
    if (error) std::fprintf(stderr, "%s\n", error.message().c_str());
    return error ? 1 : 0;
  }
  if (mode == "hold" && argc == 5) {
    ostrane::FileReplacement replacement(argv[2]);
    auto error = replacement.Begin();
    if (!error) error = replacement.Write(std::string(std::strtoul(argv[3], nullptr, 10), 'x'));
    if (error) {
      std::fprintf(stderr, "%s\n", error.message().c_str());
      return 1;
    }
    std::ofstream(argv[4]) << "written\n";
    for (;;) ::pause();
  }
  std::fprintf(stderr, "usage: save FILE TEXT | hold FILE BYTES READY\n");
  return 2;
}
