// What lookup_many looks up: its argument as a list that only this call
// holds (so that no other thread can free a text while the lookups run
// without the GIL), and the UTF-8 bytes of each str.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvane_python {

// From any iterable (the caller's own objects, which ItemUtf8 reads), or
// from a one-dimensional NumPy array, or an object NumPy turns into one
// through __array__ (a pandas Series): the decimal text of each integer, the
// strings of a str or bytes array (bytes as UTF-8), the items of an object
// array. Raises TypeError for a single str or bytes and for an array of
// another kind; ValueError for an array of more than one dimension. With the
// GIL held.
pybind11::list CollectTexts(pybind11::handle argument);

// The pieces of CollectTexts that lookup_frame shares, each naming
// `function` in its errors.
//
// TypeError for a single str or bytes.
void CheckNotOneText(const char* function, pybind11::handle argument);
// A NumPy array, only asked when the caller has imported NumPy.
bool IsArray(pybind11::handle argument);
// Not a list or tuple, but something NumPy makes an array of through
// __array__ (a pandas Series): NumPy copies no item through Python then.
bool HasArray(pybind11::handle argument);
// For a NumPy array: ValueError for an array of more than one dimension,
// TypeError for one of another kind than integers, str, bytes or objects.
void CheckArray(const char* function, pybind11::handle array);
// The str of each element of an array, as CollectTexts makes them.
pybind11::list ArrayTexts(const char* function, pybind11::handle array);
// A new list of the items of any iterable.
pybind11::list IterableTexts(pybind11::handle argument);
// Utf8Of an item; TypeError naming its index when it is not a str.
std::string_view ItemUtf8(const char* function, std::size_t index, PyObject* item);
std::string TypeName(PyObject* object);

// The UTF-8 bytes of a str, which the str keeps (CPython caches them in the
// object): valid as long as the str lives. Raises UnicodeEncodeError for a
// lone surrogate.
std::string_view Utf8Of(PyObject* str);

// Utf8Of a method's one text argument; TypeError, naming `function` and what
// it got, when it is not a str.
std::string_view TextArgument(const char* function, pybind11::handle text);

}  // namespace zorvane_python
