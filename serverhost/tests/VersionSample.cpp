// A program carrying a version record whose parts are separated by a comma and
// a blank, for the version reader's tests.
#include "platform/diag/VersionRecordLayout.h"

namespace {
__attribute__((section(".ostrane_version"), used, retain)) const auto kVersionRecord =
    ostrane::version_record::MakeBlock("2, 5, 0, 17", 0x0407, 0x04e4);
}  // namespace

int main() { return 0; }
