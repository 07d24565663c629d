/*
 * Makes a password of letters and digits by drawing bytes from getrandom and dropping those that
 * would bias the choice.
 */
#include "records/RandomPassword.h"

#include <array>
#include <cerrno>
#include <string_view>
#include <sys/random.h>
#include <system_error>

namespace ostrane {
namespace {

// 62 characters, so the limit below is 256 - 256 % 62 = 248: bytes 0 to 247 each map onto a
// character, covering every character exactly four times.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Bytes at or above this would favour the first letters: they are drawn again.
constexpr unsigned kUnbiasedLimit = 256 - 256 % kAlphabet.size();

}  // namespace

std::string MakeRandomPassword(std::size_t length) {
  std::string password;
  password.reserve(length);
  std::array<unsigned char, 64> bytes{};
  // A length of 0 skips the loop and returns an empty string without reading the random source.
  while (password.size() < length) {
    // getrandom may deliver fewer bytes than asked; only the count it reports is used.
    const ssize_t got = ::getrandom(bytes.data(), bytes.size(), 0);
    if (got < 0) {
      // A read cut short by a signal is simply retried.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    // Stops as soon as the password is long enough; the rest of the buffer is left unused.
    for (ssize_t i = 0; i < got && password.size() < length; ++i) {
      if (bytes[static_cast<std::size_t>(i)] < kUnbiasedLimit) {
        password.push_back(kAlphabet[bytes[static_cast<std::size_t>(i)] % kAlphabet.size()]);
      }
    }
  }
  return password;
}

}  // namespace ostrane
