// The bytes of an answer on their way to the socket: records are written in
// place, with zorvane::kSlack bytes of room after the last one, as the
// record pieces want (they are copied in fixed-size moves).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "core/record_writer.h"
#include "core/records.h"

namespace serve {

class OutBuffer final : public zorvane::RecordSink {
 public:
  // Room for n bytes (and the slack) after what is written; the pointer
  // stays valid until the next Reserve or Append. Never null.
  char* Reserve(std::size_t n) override {
    if (capacity_ - size_ < n + zorvane::kSlack) Grow(n);
    return data_.get() + size_;
  }
  // What was written from the place Reserve gave ends at end.
  void Commit(char* end) override { size_ = static_cast<std::size_t>(end - data_.get()); }

  void Append(std::string_view bytes) {
    char* at = Reserve(bytes.size());
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void Clear() { size_ = 0; }
  void Swap(OutBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
    std::swap(growth_limit_, other.growth_limit_);
  }
  // Growth stops doubling at this many bytes: a buffer whose writer stops
  // at a bound never holds twice the bound. A write past it still gets its
  // room.
  void set_growth_limit(std::size_t bytes) { growth_limit_ = bytes; }
  // Gives the memory back, for a connection that goes idle.
  void Release() {
    data_.reset();
    capacity_ = size_ = 0;
  }

 private:
  void Grow(std::size_t n) {
    const std::size_t wanted =
        std::max(size_ + n + zorvane::kSlack, std::min(2 * capacity_, growth_limit_));
    auto grown = std::make_unique_for_overwrite<char[]>(wanted);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = wanted;
  }

  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t growth_limit_ = SIZE_MAX;
};

}  // namespace serve
