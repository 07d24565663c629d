#pragma once

// The byte stream a dock state is exchanged through: little-endian integers of
// 8, 16 and 32 bits, and strings as a 32-bit byte count followed by their UTF-8
// bytes. Reading never goes past the end: a read that does not fit returns 0
// (or an empty string) and marks the archive failed.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ostrane::toolkit {

class BarArchive {
 public:
  // An archive to store into.
  BarArchive() = default;
  // An archive to load from `bytes`.
  explicit BarArchive(QByteArray bytes) : bytes_(std::move(bytes)), loading_(true) {}

  bool IsLoading() const { return loading_; }
  bool IsStoring() const { return !loading_; }
  bool Failed() const { return failed_; }
  const QByteArray& Bytes() const { return bytes_; }

  void Put8(std::uint8_t value);
  void Put16(std::uint16_t value);
  void Put32(std::uint32_t value);
  void PutString(const QString& text);

  std::uint8_t Get8();
  std::uint16_t Get16();
  std::uint32_t Get32();
  QString GetString();

  // Stores or loads one value, as the archive's direction says.
  void Exchange32(std::uint32_t& value) { loading_ ? void(value = Get32()) : Put32(value); }
  void Exchange32(int& value);
  void ExchangeBool(bool& value);
  void ExchangeString(QString& text) { loading_ ? void(text = GetString()) : PutString(text); }

 private:
  bool Has(qsizetype count);

  QByteArray bytes_;
  qsizetype read_ = 0;
  bool loading_ = false;
  bool failed_ = false;
};

}  // namespace ostrane::toolkit
