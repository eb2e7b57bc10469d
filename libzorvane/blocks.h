// The number space that every block table and lookup image covers: a block
// is the first seven digits of a mobile number, and every mobile number
// starts with 1. Places are numbered with 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvane {

inline constexpr std::uint32_t kLowestBlock = 1000000;
inline constexpr std::uint32_t kHighestBlock = 1999999;
inline constexpr std::size_t kBlockCount = kHighestBlock - kLowestBlock + 1;
inline constexpr std::size_t kMaxPlaces = 65535;

}  // namespace zorvane
