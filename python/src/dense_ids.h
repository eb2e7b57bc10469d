// Numbers the distinct keys of one lookup_many call 0, 1, 2, ... in the order
// they are first seen, so that equal answers share one Python object. It
// touches no Python object and runs without the GIL.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvane_python {

// Hash(key) gives 64 well-mixed bits; Key has ==.
template <typename Key, typename Hash>
class DenseIds {
 public:
  std::uint32_t Add(const Key& key) {
    if ((keys_.size() + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = SlotOf(key);; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) {
        keys_.push_back(key);
        slots_[i] = static_cast<std::uint32_t>(keys_.size());
        return slots_[i] - 1;
      }
      if (keys_[slot - 1] == key) return slot - 1;
    }
  }

  // Each distinct key at its number.
  const std::vector<Key>& keys() const { return keys_; }

 private:
  std::size_t SlotOf(const Key& key) const {
    return static_cast<std::size_t>(Hash()(key) >> 32) & (slots_.size() - 1);
  }

  void Grow() {
    slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t k = 0; k < keys_.size(); ++k) {
      std::size_t i = SlotOf(keys_[k]);
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = k + 1;
    }
  }

  std::vector<Key> keys_;
  std::vector<std::uint32_t> slots_;  // number + 1; 0 is free; a power of two, at most half full
};

}  // namespace zorvane_python
