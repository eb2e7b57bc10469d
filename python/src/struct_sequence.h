// Fills a new struct sequence (zorvane.Record, zorvane.City) in one place.
#pragma once

#include <Python.h>

#include <cstddef>
#include <span>

namespace zorvane_python {

// A new instance of `type` holding `fields`, whose references it takes (also
// on failure); null with a Python error set.
inline PyObject* NewStructSequence(PyTypeObject* type, std::span<PyObject* const> fields) {
  PyObject* object = PyStructSequence_New(type);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (object != nullptr) {
      PyStructSequence_SET_ITEM(object, static_cast<Py_ssize_t>(i), fields[i]);
    } else {
      Py_XDECREF(fields[i]);
    }
  }
  return object;
}

}  // namespace zorvane_python
