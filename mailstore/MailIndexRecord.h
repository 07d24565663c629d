#pragma once

// One 16-byte entry of a mailbox index: four 32-bit little-endian signed fields.

#include <cstdint>

namespace ostrane {

struct MailIndexRecord {
  static constexpr int kSize = 16;

  std::int32_t number = 0;     // 1-based position of the message in the mailbox
  std::int32_t size = 0;       // bytes of the message in the mailbox text
  std::int32_t endOffset = 0;  // text offset just past the message
  std::int32_t id = 0;         // persistent id, never reused in this mailbox

  std::int64_t StartOffset() const { return static_cast<std::int64_t>(endOffset) - size; }

  // True when this record can directly follow `previous` (all zero before the
  // first record) in the index of a text `textLength` bytes long: consecutive
  // number, size not negative, end offset the running total, id growing, and
  // the message inside the text.
  bool Follows(const MailIndexRecord& previous, std::int64_t textLength) const;

  void Encode(unsigned char* out) const;
  static MailIndexRecord Decode(const unsigned char* in);

  bool operator==(const MailIndexRecord&) const = default;
};

void EncodeInt32(std::int32_t value, unsigned char* out);
std::int32_t DecodeInt32(const unsigned char* in);

}  // namespace ostrane
