/*
 * Each wider Put is built from two narrower ones, low half first, which gives little-endian order,
 * and each Get mirrors it. Every read goes through Has, which checks the bytes left and latches
 * failed_. After one short read, every later Get returns 0 or an empty string.
 */
#include "toolkit/state/BarArchive.h"

namespace ostrane::toolkit {

void BarArchive::Put8(std::uint8_t value) { bytes_.append(static_cast<char>(value)); }

void BarArchive::Put16(std::uint16_t value) {
  Put8(static_cast<std::uint8_t>(value));
  Put8(static_cast<std::uint8_t>(value >> 8));
}

void BarArchive::Put32(std::uint32_t value) {
  Put16(static_cast<std::uint16_t>(value));
  Put16(static_cast<std::uint16_t>(value >> 16));
}

void BarArchive::PutString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  Put32(static_cast<std::uint32_t>(utf8.size()));
  bytes_.append(utf8);
}

bool BarArchive::Has(qsizetype count) {
  if (!failed_ && bytes_.size() - read_ >= count) return true;
  failed_ = true;
  return false;
}

std::uint8_t BarArchive::Get8() {
  if (!Has(1)) return 0;
  return static_cast<std::uint8_t>(bytes_[read_++]);
}

std::uint16_t BarArchive::Get16() {
  if (!Has(2)) return 0;
  // The low byte is read in its own statement because the order in which the operands of one
  // expression are evaluated is unspecified.
  const std::uint16_t low = Get8();
  return static_cast<std::uint16_t>(low | (Get8() << 8));
}

std::uint32_t BarArchive::Get32() {
  if (!Has(4)) return 0;
  const std::uint32_t low = Get16();
  return low | (static_cast<std::uint32_t>(Get16()) << 16);
}

QString BarArchive::GetString() {
  const std::uint32_t size = Get32();
  // The whole claimed length is checked up front, so a damaged count cannot slice past the end. On
  // failure the read position stays where it was.
  if (!Has(static_cast<qsizetype>(size))) return {};
  const QString text = QString::fromUtf8(bytes_.constData() + read_, static_cast<qsizetype>(size));
  read_ += static_cast<qsizetype>(size);
  return text;
}

void BarArchive::Exchange32(int& value) {
  auto bits = static_cast<std::uint32_t>(value);
  Exchange32(bits);
  value = static_cast<int>(bits);
}

void BarArchive::ExchangeBool(bool& value) {
  std::uint32_t bits = value ? 1 : 0;
  Exchange32(bits);
  value = bits != 0;
}

}  // namespace ostrane::toolkit
