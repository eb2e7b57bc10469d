// The str objects every answer shares: the six status names and the names
// of lookup_many's columns, interned once when the module is imported.
#pragma once

#include <Python.h>

#include "python/src/record_type.h"
#include "zorvane/database.h"

namespace zorvane_python {

// Makes them; false with a Python error set on failure.
bool InternNames();

// Borrowed references.
PyObject* StatusStr(zorvane::Status status);
PyObject* ColumnKey(std::size_t column);

}  // namespace zorvane_python
