// Registration of falkrin.so through its exports and through
// falkrin-container run as a process: the class keys it leaves, what
// unregistering keeps, failures, and the library's exported names.

#include "platform/com/ClassRegistry.h"
#include "platform/diag/Registry.h"
#include "platform/diag/VersionInfo.h"
#include "remoteadmin/control/tests/FalkrinLibrary.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace ostrane::falkrin::testing {
namespace {

// A missing file yields an empty list, since getline fails at once. Lines lose their trailing
// newline.
std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Lines(std::string text, const std::string& path) {
  // Every "@PATH@" (six characters) is replaced. With the path /opt/bin, "@PATH@/falkrin.so"
  // becomes "/opt/bin/falkrin.so".
  for (auto at = text.find("@PATH@"); at != std::string::npos; at = text.find("@PATH@")) text.replace(at, 6, path);
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the registration leaves in the class keys.
const char* const kRegistered = R"([TypeLib\{608CD0E2-BD92-11D0-B5E4-BE4F43000000}\1.6]
@="Falkrin ActiveX Control module"

[TypeLib\{608CD0E2-BD92-11D0-B5E4-BE4F43000000}\1.6\0\linux]
@="@PATH@/falkrin.so"

[TypeLib\{608CD0E2-BD92-11D0-B5E4-BE4F43000000}\1.6\FLAGS]
@="0"

[TypeLib\{608CD0E2-BD92-11D0-B5E4-BE4F43000000}\1.6\HELPDIR]
@="@PATH@"

[CLSID\{608CD0E5-BD92-11D0-B5E4-BE4F43000000}]
@="Falkrin Control"

[CLSID\{608CD0E5-BD92-11D0-B5E4-BE4F43000000}\InprocServer32]
@="@PATH@/falkrin.so"
ThreadingModel="Apartment"

[CLSID\{608CD0E5-BD92-11D0-B5E4-BE4F43000000}\ProgID]
@="Falkrin.FalkrinCtrl.1"

[Falkrin.FalkrinCtrl.1]
@="Falkrin Control"

[Falkrin.FalkrinCtrl.1\CLSID]
@="{608CD0E5-BD92-11D0-B5E4-BE4F43000000}"

[CLSID\{608CD0E5-BD92-11D0-B5E4-BE4F43000000}\Control]

[CLSID\{608CD0E5-BD92-11D0-B5E4-BE4F43000000}\ToolboxBitmap32]
@="@PATH@/falkrin.so, 1"

[CLSID\{608CD0E5-BD92-11D0-B5E4-BE4F43000000}\MiscStatus]
@="131473"

[CLSID\{608CD0E5-BD92-11D0-B5E4-BE4F43000000}\TypeLib]
@="{608CD0E2-BD92-11D0-B5E4-BE4F43000000}"

[CLSID\{608CD0E5-BD92-11D0-B5E4-BE4F43000000}\Version]
@="1.6"

[CLSID\{608CD0E6-BD92-11D0-B5E4-BE4F43000000}]
@="Falkrin Property Page"

[CLSID\{608CD0E6-BD92-11D0-B5E4-BE4F43000000}\InprocServer32]
@="@PATH@/falkrin.so"
ThreadingModel="Apartment"

[CLSID\{608CD0E6-BD92-11D0-B5E4-BE4F43000000}\ProgID]
@="Falkrin.FalkrinPropPage.1"

[Falkrin.FalkrinPropPage.1]
@="Falkrin Property Page"

[Falkrin.FalkrinPropPage.1\CLSID]
@="{608CD0E6-BD92-11D0-B5E4-BE4F43000000}"

[Component Categories\{7DD95801-9882-11CF-9FA9-00AA006C42C4}]
409="Controls that are safely scriptable"

[Component Categories\{7DD95802-9882-11CF-9FA9-00AA006C42C4}]
409="Controls safely initializable from persistent data"

[CLSID\{608CD0E5-BD92-11D0-B5E4-BE4F43000000}\Implemented Categories\{7DD95801-9882-11CF-9FA9-00AA006C42C4}]

[CLSID\{608CD0E5-BD92-11D0-B5E4-BE4F43000000}\Implemented Categories\{7DD95802-9882-11CF-9FA9-00AA006C42C4}]

)";

// The categories stay after unregistering.
const char* const kUnregistered = R"([Component Categories\{7DD95801-9882-11CF-9FA9-00AA006C42C4}]
409="Controls that are safely scriptable"

[Component Categories\{7DD95802-9882-11CF-9FA9-00AA006C42C4}]
409="Controls safely initializable from persistent data"

)";

struct CommandRun {
  int status;
  // Status -1 means popen failed or the child did not exit normally; output holds whatever was
  // read.
  std::string output;
};

CommandRun RunCommand(const std::string& command) {
  CommandRun run{-1, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  int status = ::pclose(pipe);
  // Only a normal exit gives a status, reduced to its low eight bits by the system.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Container(const char* argument) {
  // Standard error is merged into the output so the assertions see messages from both streams.
  return (ostrane::testing::BinDir() / "falkrin-container").string() + " " + argument + " 2>&1";
}

class FalkrinRegistrationTest : public ::testing::Test {
 protected:
  // Symlinks and relative parts are resolved, so the expected registry text holds the same
  // absolute path the registration writes.
  std::string BinPath() const { return std::filesystem::canonical(ostrane::testing::BinDir()).string(); }
  ostrane::testing::IsolatedRunEnvironment env_;
};

TEST_F(FalkrinRegistrationTest, RegisteringTwiceLeavesTheClassKeysOnceAndUnregisteringKeepsTheCategories) {
  // A value written under the suite's key beforehand shows registration touches only the class
  // keys: that registry file is the same afterwards.
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 1));
  const auto suiteKeys = Lines(RegistryFile());
  com::ControlLibrary library(FalkrinLibraryPath());
  ASSERT_TRUE(library.Loaded()) << library.Error();

  EXPECT_EQ(library.Register(), com::S_OK);
  EXPECT_EQ(library.Register(), com::S_OK);
  // After two registrations each class key appears once, exactly as listed.
  EXPECT_EQ(Lines(RegistryFile(RegRoot::ClassesRoot)), Lines(kRegistered, BinPath()));
  EXPECT_EQ(Lines(RegistryFile()), suiteKeys);

  EXPECT_EQ(library.Unregister(), com::S_OK);
  // Only the component categories survive unregistering, and the suite value is untouched.
  EXPECT_EQ(Lines(RegistryFile(RegRoot::ClassesRoot)), Lines(kUnregistered, BinPath()));
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Service"), 1u);
  EXPECT_EQ(library.Unregister(), com::S_OK);  // nothing left to remove is no failure
}

TEST_F(FalkrinRegistrationTest, TheContainerRegistersAsAProcessAndFindsTheControlFromItsRegistration) {
  CommandRun registered = RunCommand(Container("--register"));
  EXPECT_EQ(registered.status, 0) << registered.output;
  // The exit status is 0 and the output is a single line with the hexadecimal HRESULT.
  EXPECT_EQ(registered.output, "DllRegisterServer: 0x00000000\n");

  // Both the ProgID-to-CLSID lookup and the InprocServer32 path come from what the child process
  // registered.
  auto clsid = com::ClassOfProgId(kControlProgId);
  ASSERT_TRUE(clsid);
  EXPECT_EQ(com::Guid{*clsid}, CLSID_FalkrinCtrl);
  auto path = com::InprocServerOf(*clsid);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::filesystem::canonical(FalkrinLibraryPath()));

  CommandRun unregistered = RunCommand(Container("--unregister"));
  EXPECT_EQ(unregistered.status, 0) << unregistered.output;
  EXPECT_EQ(com::ClassOfProgId(kControlProgId), std::nullopt);
}

TEST_F(FalkrinRegistrationTest, AConfigurationDirectoryThatCannotBeWrittenFailsAtTheTypeLibrary) {
  // Below a regular file no directory can be made, whoever runs the test.
  std::ofstream(env_.root() / "plain") << "x";
  // The configuration directory lies below a regular file, so it cannot be created.
  ostrane::testing::ScopedEnv config("OSTRANE_CONFIG_DIR", (env_.root() / "plain" / "etc").string());

  com::ControlLibrary library(FalkrinLibraryPath());
  ASSERT_TRUE(library.Loaded()) << library.Error();
  // The library reports the failure at the type-library step.
  EXPECT_EQ(library.Register(), com::SELFREG_E_TYPELIB);

  // The container exits 1 and names the code: an exit status of 0x80040200 would read as 0.
  CommandRun run = RunCommand(Container("--register"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "DllRegisterServer: 0x80040200\n");
}

TEST_F(FalkrinRegistrationTest, TheLibraryExportsOnlyItsFourFunctionsAndCarriesTheVersionRecord) {
  // The console's version report reads the record of the library beside it.
  EXPECT_GT(GetFileVersionInfoSize(FalkrinLibraryPath()), 0u);

  // nm lists only the symbols the library defines in its dynamic table. Each name is the last
  // space-separated field of a line.
  CommandRun run = RunCommand("nm -D --defined-only " + FalkrinLibraryPath().string());
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> names;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) {
    auto space = line.rfind(' ');
    // Lines without a space carry no name and are skipped.
    if (space != std::string::npos) names.push_back(line.substr(space + 1));
  }
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("DllRegisterServer", "DllUnregisterServer", "DllGetClassObject",
                                                     "DllCanUnloadNow"));
}

}  // namespace
}  // namespace ostrane::falkrin::testing
