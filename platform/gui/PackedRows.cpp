#include "platform/gui/PackedRows.h"

#include <algorithm>
#include <cassert>

namespace ostrane::gui {
namespace {

// A text's length goes before it in seven-bit groups, lowest first, the high
// bit marking that another group follows: short texts spend one byte on it.
std::size_t LengthSize(std::size_t length) {
  std::size_t size = 1;
  for (; length >= 0x80; length >>= 7) ++size;
  return size;
}

char* PutLength(std::size_t length, char* at) {
  for (; length >= 0x80; length >>= 7) *at++ = static_cast<char>((length & 0x7f) | 0x80);
  *at++ = static_cast<char>(length);
  return at;
}

const char* GetLength(const char* at, std::size_t& length) {
  length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return at;
  }
}

}  // namespace

PackedRows::PackedRows(int fields) : fields_(fields) {}

std::size_t PackedRows::PackedSize(std::initializer_list<std::string_view> texts) {
  std::size_t size = 0;
  for (std::string_view text : texts) size += LengthSize(text.size()) + text.size();
  return size;
}

PackedRows::Place PackedRows::Pack(std::initializer_list<std::string_view> texts) {
  assert(static_cast<int>(texts.size()) == fields_);
  const std::size_t size = PackedSize(texts);
  if (!Fits(size)) {
    // A row larger than a block gets a block of its own size.
    blocks_.push_back(std::make_unique<char[]>(std::max(size, kBlockSize)));
    filling_ = blocks_.size() - 1;
    used_ = 0;
  }
  const Place place{static_cast<std::uint32_t>(filling_), static_cast<std::uint32_t>(used_)};
  char* at = blocks_[filling_].get() + used_;
  for (std::string_view text : texts) at = std::copy(text.begin(), text.end(), PutLength(text.size(), at));
  used_ += size;
  return place;
}

void PackedRows::Append(std::initializer_list<std::string_view> texts) { rows_.push_back(Pack(texts)); }

void PackedRows::Prepend(std::initializer_list<std::string_view> texts) { rows_.push_front(Pack(texts)); }

void PackedRows::Splice(PackedRows&& rows) {
  assert(rows.fields_ == fields_);
  const auto offset = static_cast<std::uint32_t>(blocks_.size());
  for (auto& block : rows.blocks_) blocks_.push_back(std::move(block));
  for (const Place& place : rows.rows_) rows_.push_back({place.block + offset, place.start});
  // The block being filled here stays the one new rows go to; with none,
  // the last block taken over goes on being filled.
  if (used_ == kBlockSize && !rows.blocks_.empty()) {
    filling_ = rows.filling_ + offset;
    used_ = rows.used_;
  }
  rows.Clear();
}

void PackedRows::Clear() {
  rows_.clear();
  rows_.shrink_to_fit();
  blocks_.clear();
  blocks_.shrink_to_fit();
  filling_ = 0;
  used_ = kBlockSize;
}

std::string_view PackedRows::Text(std::size_t row, int field) const {
  const Place& place = rows_[row];
  const char* at = blocks_[place.block].get() + place.start;
  std::size_t length = 0;
  at = GetLength(at, length);
  for (int i = 0; i < field; ++i) at = GetLength(at + length, length);
  return {at, length};
}

}  // namespace ostrane::gui
