#pragma once

// Turns the bytes received from the server into reply lines: printable
// characters (0x20 to 0x7E) are kept up to kLineMax per line, later ones are
// dropped; CR ends a line; every other byte, LF included, is dropped. A line
// not yet ended by CR stays across calls.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane::falkrin {

class ReplyLineAssembler {
 public:
  static constexpr std::size_t kLineMax = 2047;

  // The lines `bytes` completes, in order.
  std::vector<std::string> Feed(std::string_view bytes);
  void Clear() { line_.clear(); }

 private:
  std::string line_;
};

}  // namespace ostrane::falkrin
