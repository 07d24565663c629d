/*
 * Encodes a counter value as the four bytes INDEX.DAT holds, using EncodeInt32, for seeding and
 * comparing that file.
 */
#pragma once

#include "mailstore/MailIndexRecord.h"
#include "mailstore/tests/StoreTestSupport.h"

#include <cstdint>
#include <string>

namespace ostrane::testing {

inline std::string CounterBytes(std::uint32_t value) {
  unsigned char bytes[4];
  EncodeInt32(static_cast<std::int32_t>(value), bytes);
  return std::string(reinterpret_cast<char*>(bytes), 4);
}

}  // namespace ostrane::testing
