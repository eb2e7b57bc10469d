// zorvane.City, a city of the area-code table: a named tuple of four str
// (area_code, province, city, zip), a struct sequence as zorvane.Record is.
// What the reverse lookups give, and what blocks_of takes back.
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "python/src/str_cache.h"
#include "zorvane/database.h"

namespace zorvane_python {

// Makes the type once, when the module is imported; a borrowed reference,
// or null with a Python error set.
PyTypeObject* CityType();

// A list of City, their str from `cache` (the views are the Database's own).
pybind11::list CityList(const std::vector<zorvane::City>& cities, StrCache& cache);

// The views of a City's fields, valid while `city` lives. Raises TypeError,
// naming `function`, for anything else, and for a City made in Python with
// a field that is not a str.
zorvane::City CityOf(const char* function, pybind11::handle city);

}  // namespace zorvane_python
