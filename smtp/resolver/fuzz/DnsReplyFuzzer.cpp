// libFuzzer entry: any bytes as a reply message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "smtp/resolver/DnsReplyParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> message(data, size);
  const ostrane::DnsReply reply = ostrane::ParseDnsReply(message);
  if (!reply.wellFormed && !reply.answers.empty()) __builtin_trap();
  // Every position as the start of a name, as pointers may lead anywhere.
  for (std::size_t position = 0; position < size; ++position) {
    std::size_t cursor = position;
    std::string name;
    if (!ostrane::ReadName(message, cursor, name)) continue;
    // Moved past the name, within the message; dotted text within 253 characters.
    if (cursor <= position || cursor > size || name.size() > 253) __builtin_trap();
  }
  return 0;
}
