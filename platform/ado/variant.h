// A field value of the data-access layer, tagged with its type code: the
// engine's stored value (core/stored_value.h), which the library reads too.
#pragma once

#include "core/stored_value.h"

namespace ado {

using core::VarType;
using enum core::VarType;
using Variant = core::Value;

}  // namespace ado
