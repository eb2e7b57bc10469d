// The names of the public value types (StatusName, OpenErrorName,
// ServiceClassOf, ServiceNameOf are declared in zorvane/database.h and
// defined in core/names.cpp), and the one name of a value none of them has.
#pragma once

#include <string_view>

#include "zorvane/database.h"

namespace zorvane {

// What StatusName and OpenErrorName answer for a value that is not theirs;
// NUL-terminated, for the C API.
inline constexpr std::string_view kUnknownName = "unknown";

}  // namespace zorvane
