// What lookup_many looks up: its argument as a list of str that only this
// call holds (so that no other thread can free a text while the lookups run
// without the GIL), and the UTF-8 bytes of each.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>
#include <vector>

namespace zorvane_python {

struct Texts {
  pybind11::list objects;              // the input column
  std::vector<std::string_view> utf8;  // views into those objects
};

// From any iterable of str (the caller's own str objects), or from a
// one-dimensional NumPy array, or an object NumPy turns into one through
// __array__ (a pandas Series): the decimal text of each integer, the strings
// of a str or bytes array (bytes as UTF-8), the str items of an object
// array. Raises TypeError for a single str or bytes, for an item that is not
// str (naming its index) and for an array of another kind; ValueError for an
// array of more than one dimension. With the GIL held.
Texts CollectTexts(pybind11::handle argument);

// The UTF-8 bytes of a str, which the str keeps (CPython caches them in the
// object): valid as long as the str lives. Raises UnicodeEncodeError for a
// lone surrogate.
std::string_view Utf8Of(PyObject* str);

// Utf8Of a method's one text argument; TypeError, naming `function` and what
// it got, when it is not a str.
std::string_view TextArgument(const char* function, pybind11::handle text);

}  // namespace zorvane_python
