// When a call over many texts lets other threads run.
#pragma once

#include <cstddef>

namespace zorvane_python {

// Below this many texts the lookups take less time than handing the GIL to
// another thread and waiting to get it back.
inline constexpr std::size_t kReleaseGilFrom = 256;

}  // namespace zorvane_python
