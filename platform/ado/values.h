// Field values: the value of one column of the current row by its declared
// type, by the engine's rules (core/stored_value.h), which the library reads
// by too.
#pragma once

#include "core/stored_value.h"
#include "platform/ado/variant.h"

namespace ado {

using core::ColumnValue;
using core::Declared;
using core::DeclaredKind;

}  // namespace ado
