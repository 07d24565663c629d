#pragma once

#include <filesystem>
#include <string>

namespace ostrane {

inline constexpr char kUnknownVersion[] = "??.??.??";

// The FileVersion text of `file`'s version record (first language and code
// page), commas turned into points; "??.??.??" when the file is missing or has
// no record.
std::string ReadFileVersion(const std::filesystem::path& file);

// The version of the server's executable `fileName` ("corvane", "sellivo",
// "dunmere") in the running program's directory. The name is fixed per server,
// so a renamed copy of the program still reports the file it was meant to.
std::string GetServerVersion(const std::string& fileName);

}  // namespace ostrane
