// zorvane.Record, the answer for one text: a named tuple of nine str, in the
// order of lookup_many's columns. A struct sequence (the kind of os.stat's
// result): made in C without calling Python code, immutable, and it shows
// its fields by name.
#pragma once

#include <Python.h>

#include <array>

namespace zorvane_python {

// The fields, which are also lookup_many's columns, in this order.
inline constexpr std::array<const char*, 9> kColumns = {
    "input", "status", "block", "carrier", "area", "province", "city", "zip", "area_code"};

// Makes the type once, when the module is imported; a borrowed reference
// (the type lives as long as the process), or null with a Python error set.
PyTypeObject* RecordType();

// A new Record of `fields`, whose references it takes (also on failure);
// null with a Python error set.
PyObject* NewRecord(const std::array<PyObject*, kColumns.size()>& fields);

}  // namespace zorvane_python
