/*
 * Checks the registry functions against the file they keep. A helper program run as a child
 * process writes and reads values, so the tests see them cross process boundaries. Key and value
 * names match regardless of case. Each write replaces the file by rename, and concurrent writers
 * lose nothing. Malformed names, texts or stored entries are refused or read as absent. The
 * class-root tests also cover deleting values and key trees and listing direct subkeys.
 */
#include "platform/diag/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/diag/tests/ChildProcess.h"
#include "platform/diag/tests/DiagTestSupport.h"
#include "testing/TestEnvironment.h"

namespace ostrane {
namespace {

using testing::ChildProcess;

class RegistryTest : public ::testing::Test {
 protected:
  // Runs the helper's reg-get command and returns the one line it prints. "no answer" stands for a
  // child that printed nothing; no registry reply equals it, so a silent child fails the
  // comparison.
  std::string GetInOtherProcess(const std::string& key, const std::string& value) {
    ChildProcess reader(testing::Helper(), {"reg-get", key, value});
    auto line = reader.ReadLine();
    reader.Wait();
    return line.value_or("no answer");
  }
  testing::IsolatedRunEnvironment env_;
};

TEST_F(RegistryTest, ValuesSetInOneProcessAreReadInAnother) {
  EXPECT_EQ(GetInOtherProcess(kSuiteKey, "Service"), "missing");   // no file yet

  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 1));
  EXPECT_EQ(GetInOtherProcess(kSuiteKey, "Service"), "1");
  // The key and value names, written in another case, still find the entry.
  EXPECT_EQ(GetInOtherProcess("software\\varnholt zidodezozidivi\\ostrane", "SERVICE"), "1");

  // The helper gets the value as hex text. 0xfffffffe checks that a value near the top of the
  // 32-bit range comes back whole.
  ChildProcess writer(testing::Helper(), {"reg-set", kSuiteKey, "Service", "0xfffffffe"});
  ASSERT_EQ(writer.Wait(), 0);
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Service"), 0xfffffffeu);
}

TEST_F(RegistryTest, MissingKeysAndValuesGiveNothing) {
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 7));
  // An absent value in an existing key and an absent key both give nullopt, not zero.
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Other"), std::nullopt);
  EXPECT_EQ(RegQueryDword("Software\\Elsewhere", "Service"), std::nullopt);
}

TEST_F(RegistryTest, ChangingOneValueKeepsTheOthers) {
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 1));
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Other", 2));
  ASSERT_TRUE(RegSetDword("Software\\Elsewhere", "Service", 3));
  // The same name in lower case replaces the entry rather than adding one, so "Service" reads 4.
  // The key's other value and the same name under another key keep theirs.
  ASSERT_TRUE(RegSetDword(kSuiteKey, "service", 4));
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Service"), 4u);
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Other"), 2u);
  EXPECT_EQ(RegQueryDword("Software\\Elsewhere", "Service"), 3u);
}

TEST_F(RegistryTest, FileIsReplacedByRenameNotRewrittenInPlace) {
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 1));
  struct stat before {};
  ASSERT_EQ(::stat(RegistryFile().c_str(), &before), 0);
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 0));
  struct stat after {};
  ASSERT_EQ(::stat(RegistryFile().c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);   // a reader holding the old file keeps a whole one
  for (const auto& entry : std::filesystem::directory_iterator(RegistryFile().parent_path())) {
    auto name = entry.path().filename().string();
    EXPECT_TRUE(name == "registry" || name == "registry.lock") << name;   // nothing left aside
  }
  std::ifstream in(RegistryFile());
  std::ostringstream text;
  text << in.rdbuf();
  // In the stored form, the key is bracketed in the case first written, each dword is name=dword:
  // with eight hex digits, and a blank line ends each section.
  EXPECT_EQ(text.str(), "[Software\\Varnholt Zidodezozidivi\\Ostrane]\nService=dword:00000000\n\n");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoValue) {
  std::vector<std::unique_ptr<ChildProcess>> writers;
  // Eight children run at once, each setting its own value. All eight are readable afterwards only
  // if no writer's copy of the file overwrote another's.
  for (int i = 0; i < 8; ++i) {
    writers.push_back(std::make_unique<ChildProcess>(
        testing::Helper(), std::vector<std::string>{"reg-set", kSuiteKey, "V" + std::to_string(i), std::to_string(i)}));
  }
  for (auto& w : writers) EXPECT_EQ(w->Wait(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RegQueryDword(kSuiteKey, "V" + std::to_string(i)), static_cast<unsigned>(i));
}

TEST_F(RegistryTest, DamagedOrUnstorableEntriesAreRefused) {
  EXPECT_FALSE(RegSetDword("", "Service", 1));
  EXPECT_FALSE(RegSetDword("Key\nInjected", "Service", 1));
  EXPECT_FALSE(RegSetDword("[Key]", "Service", 1));
  EXPECT_FALSE(RegSetDword(kSuiteKey, "A=B", 1));
  EXPECT_FALSE(RegSetDword(kSuiteKey, "A\nB=dword:1", 1));
  EXPECT_FALSE(RegSetDword(kSuiteKey, "", 1));

  std::filesystem::create_directories(RegistryFile().parent_path());
  // A hand-written file with CRLF line ends: an sz entry, a dword of nine hex digits, one with a
  // non-hex digit, and one with an upper-case type tag and digits.
  std::ofstream(RegistryFile()) << "[" << kSuiteKey << "]\r\n"
                                << "Text=sz:hello\r\n"
                                << "Long=dword:123456789\r\n"
                                << "Junk=dword:12x4\r\n"
                                << "Service=DWORD:0000000A\r\n";
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Text"), std::nullopt);
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Long"), std::nullopt);
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Junk"), std::nullopt);
  // DWORD:0000000A reads as 10, so the tag and the hex digits are accepted in either case and the
  // CR is not taken into the value.
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Service"), 10u);
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Other", 1));
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Service"), 10u);   // entries of others survive a write
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Class-root strings go to their own file. The unnamed default value is written as @, and each
// text is quoted with its quotes and backslashes escaped. No local-machine file appears.
TEST_F(RegistryTest, ClassKeysHoldStringAndDefaultValuesInTheirOwnFile) {
  const std::string key = "CLSID\\{1}\\InprocServer32";
  ASSERT_TRUE(RegSetString(RegRoot::ClassesRoot, key, "", "/opt/x \"y\"\\z.so"));
  ASSERT_TRUE(RegSetString(RegRoot::ClassesRoot, key, "ThreadingModel", "Apartment"));
  ASSERT_TRUE(RegSetString(RegRoot::ClassesRoot, key, "ThreadingModel", "Both"));   // replaced, not added
  EXPECT_EQ(RegQueryString(RegRoot::ClassesRoot, key, ""), "/opt/x \"y\"\\z.so");
  EXPECT_EQ(RegQueryString(RegRoot::ClassesRoot, "clsid\\{1}\\inprocserver32", "threadingmodel"), "Both");
  EXPECT_EQ(RegQueryString(RegRoot::LocalMachine, key, ""), std::nullopt);
  EXPECT_EQ(FileText(RegistryFile(RegRoot::ClassesRoot)),
            "[CLSID\\{1}\\InprocServer32]\n@=\"/opt/x \\\"y\\\"\\\\z.so\"\nThreadingModel=\"Both\"\n\n");
  EXPECT_FALSE(std::filesystem::exists(RegistryFile()));

  // A DWORD is not a string, nor a string a DWORD; unstorable names and texts are refused.
  ASSERT_TRUE(RegSetDword(kSuiteKey, "Service", 1));
  // The string query does not return a dword, nor the dword query a string, and writing the string
  // leaves the dword beside it intact.
  EXPECT_EQ(RegQueryString(RegRoot::LocalMachine, kSuiteKey, "Service"), std::nullopt);
  ASSERT_TRUE(RegSetString(RegRoot::LocalMachine, kSuiteKey, "Name", "x"));
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Name"), std::nullopt);
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Service"), 1u);
  // @ is refused as a value name because the file uses it for the default value.
  EXPECT_FALSE(RegSetString(RegRoot::ClassesRoot, key, "@", "x"));
  EXPECT_FALSE(RegSetString(RegRoot::ClassesRoot, key, "A=B", "x"));
  EXPECT_FALSE(RegSetString(RegRoot::ClassesRoot, key, "", "two\nlines"));
  EXPECT_FALSE(RegSetString(RegRoot::ClassesRoot, "", "", "x"));
}

TEST_F(RegistryTest, ValuesAndKeyTreesAreDeletedAndSubkeysListed) {
  // CLSIDX shares the CLSID prefix without being under it. {2} and Implemented Categories exist
  // only as parents of written keys.
  for (const char* k : {"CLSID\\{1}", "CLSID\\{1}\\ProgID", "CLSID\\{1}\\Implemented Categories\\{C}",
                        "CLSID\\{10}", "CLSID\\{2}\\Control", "CLSIDX"}) {
    ASSERT_TRUE(RegSetString(RegRoot::ClassesRoot, k, "", "v")) << k;
  }
  ASSERT_TRUE(RegSetString(RegRoot::ClassesRoot, "CLSID\\{1}", "Other", "w"));
  ASSERT_TRUE(RegCreateKey(RegRoot::ClassesRoot, "CLSID\\{3}"));
  ASSERT_TRUE(RegCreateKey(RegRoot::ClassesRoot, "CLSID\\{3}"));
  // Only direct subkeys are listed, in the order they first appear. {2} is listed though only
  // {2}\Control was written. For {1}, ProgID comes before Implemented Categories, so the order is
  // not alphabetical. Creating {3} twice lists it once.
  EXPECT_EQ(RegEnumSubkeys(RegRoot::ClassesRoot, "CLSID"), (std::vector<std::string>{"{1}", "{10}", "{2}", "{3}"}));
  EXPECT_EQ(RegEnumSubkeys(RegRoot::ClassesRoot, "clsid\\{1}"),
            (std::vector<std::string>{"ProgID", "Implemented Categories"}));

  ASSERT_TRUE(RegDeleteValue(RegRoot::ClassesRoot, "CLSID\\{1}", "Other"));
  // Deleting a value that was never there also succeeds.
  ASSERT_TRUE(RegDeleteValue(RegRoot::ClassesRoot, "CLSID\\{1}", "Never"));
  EXPECT_EQ(RegQueryString(RegRoot::ClassesRoot, "CLSID\\{1}", "Other"), std::nullopt);
  EXPECT_EQ(RegQueryString(RegRoot::ClassesRoot, "CLSID\\{1}", ""), "v");

  // The tree of {1} goes; {10}, which only shares the prefix, stays.
  ASSERT_TRUE(RegDeleteTree(RegRoot::ClassesRoot, "CLSID\\{1}"));
  EXPECT_EQ(RegEnumSubkeys(RegRoot::ClassesRoot, "CLSID"), (std::vector<std::string>{"{10}", "{2}", "{3}"}));
  EXPECT_EQ(RegQueryString(RegRoot::ClassesRoot, "CLSID\\{1}\\ProgID", ""), std::nullopt);
  EXPECT_EQ(RegQueryString(RegRoot::ClassesRoot, "CLSIDX", ""), "v");
}

TEST_F(RegistryTest, AFileHoldingOnlyTheServiceValueReadsAsBefore) {
  std::filesystem::create_directories(RegistryFile().parent_path());
  // A file holding only this value, with no closing blank line, still reads, and the key's parent
  // lists it as a subkey.
  std::ofstream(RegistryFile()) << "[" << kSuiteKey << "]\nService=dword:00000001\n";
  EXPECT_EQ(RegQueryDword(kSuiteKey, "Service"), 1u);
  EXPECT_EQ(RegEnumSubkeys(RegRoot::LocalMachine, "Software\\Varnholt Zidodezozidivi"),
            (std::vector<std::string>{"Ostrane"}));
}

}  // namespace
}  // namespace ostrane
