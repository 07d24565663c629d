#pragma once

// Rows of a fixed number of byte texts, held compactly for lists of hundreds
// of thousands of rows (the console's Event Log, the captured debug output):
// the texts of a row lie one after the other, each behind its length, in
// blocks of a fixed size, and a row itself is only where its texts start.
// Rows are added at either end, and rows packed elsewhere (on another thread)
// are taken over whole, their blocks moved rather than copied. Nothing grows
// by copying itself, so the memory held is the rows' and never twice that for
// a moment.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace ostrane::gui {

class PackedRows {
 public:
  static constexpr std::size_t kBlockSize = 1 << 20;

  explicit PackedRows(int fields);
  PackedRows(PackedRows&&) noexcept = default;
  PackedRows& operator=(PackedRows&&) noexcept = default;

  std::size_t Size() const { return rows_.size(); }
  bool Empty() const { return rows_.empty(); }
  int Fields() const { return fields_; }

  // Adds a row of Fields() texts after the last row or before the first.
  void Append(std::initializer_list<std::string_view> texts);
  void Prepend(std::initializer_list<std::string_view> texts);
  // Adds every row of `rows` (of as many fields) after the last, in order,
  // taking over their blocks; `rows` is left empty.
  void Splice(PackedRows&& rows);
  void Clear();

  std::string_view Text(std::size_t row, int field) const;

  // The bytes a row of these texts takes in a block, and whether it fits in
  // what is left of the block being filled: a caller that packs batches of
  // rows hands a batch over when the next row would open a new block, so
  // every block handed over is full.
  static std::size_t PackedSize(std::initializer_list<std::string_view> texts);
  bool Fits(std::size_t packedSize) const { return !blocks_.empty() && used_ + packedSize <= kBlockSize; }

 private:
  struct Place {
    std::uint32_t block;
    std::uint32_t start;
  };

  Place Pack(std::initializer_list<std::string_view> texts);

  int fields_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t filling_ = 0;   // the block new texts go to, when used_ < kBlockSize
  std::size_t used_ = kBlockSize;
  std::deque<Place> rows_;
};

}  // namespace ostrane::gui
