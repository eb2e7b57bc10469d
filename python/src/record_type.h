// zorvane.Record, the answer for one text: a named tuple of nine str, in the
// order of lookup_many's columns, and two more str by name only. A struct
// sequence (the kind of os.stat's result): made in C without calling Python
// code, immutable, and it shows its fields by name.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>

namespace zorvane_python {

// The fields, which are also lookup_many's columns, in this order. The last
// two, a service's class and name, are columns only with all_numbers.
inline constexpr std::array<const char*, 11> kColumns = {
    "input", "status", "block",     "carrier",       "area",        "province",
    "city",  "zip",    "area_code", "service_class", "service_name"};

// The fields a Record is as a tuple, and lookup_many's columns without
// all_numbers. The service's fields are read by name only, so that a record
// unpacks and compares as it did before they came.
inline constexpr std::size_t kTupleFields = 9;

// Makes the type once, when the module is imported; a borrowed reference
// (the type lives as long as the process), or null with a Python error set.
PyTypeObject* RecordType();

// A new Record of `fields`, whose references it takes (also on failure);
// null with a Python error set.
PyObject* NewRecord(const std::array<PyObject*, kColumns.size()>& fields);

}  // namespace zorvane_python
