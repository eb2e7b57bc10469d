// The number space that every block table and lookup image covers, as the
// library names it; the limits are the file format's.
#pragma once

#include "core/file_format.h"

namespace zorvane {

using file_format::kBlockCount;
using file_format::kHighestBlock;
using file_format::kLowestBlock;
using file_format::kMaxPlaces;

}  // namespace zorvane
