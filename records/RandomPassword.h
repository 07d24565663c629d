#pragma once

// Passwords made at random for accounts nobody has chosen one for yet (the
// built-in accounts of a new domain): letters and digits from the kernel's
// random source, as the first installation makes its password.

#include <cstddef>
#include <string>

namespace ostrane {

inline constexpr std::size_t kRandomPasswordLength = 16;

// `length` characters of A-Z, a-z and 0-9, each equally likely. Throws
// std::system_error when the random source cannot be read.
std::string MakeRandomPassword(std::size_t length = kRandomPasswordLength);

}  // namespace ostrane
