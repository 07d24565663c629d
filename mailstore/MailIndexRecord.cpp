/*
 * Turns 32-bit fields into four little-endian bytes and back, byte by byte so host byte order
 * never matters, and checks whether one index record may follow another.
 */
#include "mailstore/MailIndexRecord.h"

namespace ostrane {

void EncodeInt32(std::int32_t value, unsigned char* out) {
  // The shifts are done on the unsigned value so that they are defined for negative numbers; -1 is
  // written as four 0xFF bytes.
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::int32_t DecodeInt32(const unsigned char* in) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

bool MailIndexRecord::Follows(const MailIndexRecord& previous, std::int64_t textLength) const {
  // The sums are done in 64 bits so they cannot overflow. With a previous endOffset of 100, a size
  // of 20 needs an endOffset of 120.
  return static_cast<std::int64_t>(number) == static_cast<std::int64_t>(previous.number) + 1 &&
         size >= 0 &&
         static_cast<std::int64_t>(endOffset) == static_cast<std::int64_t>(previous.endOffset) + size &&
         id > previous.id && endOffset <= textLength;
}

void MailIndexRecord::Encode(unsigned char* out) const {
  EncodeInt32(number, out);
  EncodeInt32(size, out + 4);
  EncodeInt32(endOffset, out + 8);
  EncodeInt32(id, out + 12);
}

MailIndexRecord MailIndexRecord::Decode(const unsigned char* in) {
  return {DecodeInt32(in), DecodeInt32(in + 4), DecodeInt32(in + 8), DecodeInt32(in + 12)};
}

}  // namespace ostrane
