#pragma once

// The running program's profile file: ProfileDir()/<application name in lower case>.ini.

#include <filesystem>

namespace ostrane::toolkit {

std::filesystem::path AppProfileFile();

}  // namespace ostrane::toolkit
