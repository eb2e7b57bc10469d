/*
 * Turns lookup_many's argument into a new Python list that only this call holds. CollectTexts
 * first rejects a single str or bytes. It then sends a NumPy array, or an object with __array__
 * after numpy.asarray, through ArrayTexts, which checks the dimensions and dtype kind and picks
 * one converter per kind. Anything else is copied item by item by IterableTexts. Each converter
 * sizes its list with NewList and fills it through Put, which throws on a null item. Utf8Of,
 * ItemUtf8 and TextArgument then read a str's UTF-8 bytes, with TypeError for anything that is not
 * a str.
 */
#include "python/src/texts.h"

#include <pybind11/numpy.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace py = pybind11;

namespace zorvane_python {
namespace {

// reinterpret_steal hands the one reference to py::list, so the list is freed if a later step
// throws.
py::list NewList(py::ssize_t size) {
  PyObject* list = PyList_New(size);
  if (list == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::list>(list);
}

// PyList_SET_ITEM takes over item's reference. On a null item the throw leaves the slots not yet
// filled as null, which freeing a list tolerates.
void Put(py::list& list, py::ssize_t i, PyObject* item) {
  if (item == nullptr) throw py::error_already_set();
  PyList_SET_ITEM(list.ptr(), i, item);
}

// An ASCII str of the decimal text of each integer.
template <typename Int>
py::list IntegerTexts(const py::array& array) {
  // ensure converts to a C-contiguous array of Int, copying only when needed; forcecast lets a
  // narrower dtype such as int8 or uint32 widen to int64 or uint64.
  const auto ints = py::array_t<Int, py::array::c_style | py::array::forcecast>::ensure(array);
  if (!ints) throw py::error_already_set();
  const Int* const values = ints.data();
  py::list texts = NewList(ints.size());
  for (py::ssize_t i = 0; i < ints.size(); ++i) {
    // The longest text is 20 characters, for example the minimum int64 with its minus sign, so 24
    // bytes always fit.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, values[i]).ptr;
    const auto size = static_cast<py::ssize_t>(end - digits);
    // A maximum character of 127 makes a one-byte ASCII str, so the digits are copied straight
    // into it; 42 gives "42" of size 2.
    PyObject* text = PyUnicode_New(size, 127);
    if (text != nullptr) std::memcpy(PyUnicode_1BYTE_DATA(text), digits, end - digits);
    Put(texts, i, text);
  }
  return texts;
}

// Each element without its padding NULs; non-native byte order is turned.
py::list UnicodeTexts(const py::array& array) {
  // Code points are four bytes each, so a '<U11' element of 44 bytes gives a width of 11.
  const auto width = static_cast<std::size_t>(array.itemsize()) / sizeof(Py_UCS4);
  const bool native = py::cast<bool>(array.dtype().attr("isnative"));
  const auto* data = static_cast<const char*>(array.data());
  std::vector<Py_UCS4> chars(width);
  py::list texts = NewList(array.size());
  // Stepping by strides(0) reads a strided view or a field of a record array in place, without a
  // contiguous copy.
  for (py::ssize_t i = 0; i < array.size(); ++i, data += array.strides(0)) {
    // A copy: the element may lie unaligned, in a record array for one.
    std::memcpy(chars.data(), data, width * sizeof(Py_UCS4));
    if (!native) {
      // This runs for a dtype in the other byte order, such as '>U' on a little-endian host.
      for (Py_UCS4& c : chars) c = __builtin_bswap32(c);
    }
    // NumPy pads shorter strings with zero code points: 'ab' stored as U4 is trimmed from 4 to 2.
    std::size_t size = width;
    while (size > 0 && chars[size - 1] == 0) --size;
    Put(texts, i,
        PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, chars.data(),
                                  static_cast<py::ssize_t>(size)));
  }
  return texts;
}

// Bytes are taken as UTF-8; a byte that is not shows as U+FFFD, as in the
// batch's input column, and is judged as the window judges that character.
py::list BytesTexts(const py::array& array) {
  const auto width = static_cast<std::size_t>(array.itemsize());
  const auto* data = static_cast<const char*>(array.data());
  py::list texts = NewList(array.size());
  for (py::ssize_t i = 0; i < array.size(); ++i, data += array.strides(0)) {
    // strnlen stops at the first NUL, or at width when an element fills its whole width and so has
    // no NUL.
    const std::size_t size = strnlen(data, width);
    Put(texts, i, PyUnicode_DecodeUTF8(data, static_cast<py::ssize_t>(size), "replace"));
  }
  return texts;
}

// The items are taken as they are; whether each one is a str is not checked here.
py::list ObjectTexts(const py::array& array) {
  const auto* data = static_cast<const char*>(array.data());
  py::list texts = NewList(array.size());
  for (py::ssize_t i = 0; i < array.size(); ++i, data += array.strides(0)) {
    // The element is the pointer itself, copied: it may lie unaligned.
    PyObject* item;
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    std::memcpy(&item, data, sizeof item);
    // A null pointer slot is read as None, so the list never holds a null.
    if (item == nullptr) item = Py_None;
    // The list gets its own reference; the array keeps its own too.
    Put(texts, i, Py_NewRef(item));
  }
  return texts;
}

// NumPy is only asked when the caller has imported it: without it no
// argument can be an array, and the module needs it for nothing else.
bool NumpyImported() {
  // PyImport_GetModule only looks in sys.modules and never imports; absent, it returns null
  // without setting an error.
  PyObject* numpy = PyImport_GetModule(py::str("numpy").ptr());
  if (numpy == nullptr && PyErr_Occurred()) throw py::error_already_set();
  // Only whether the module was there matters; the pointer is compared afterwards but never used.
  Py_XDECREF(numpy);
  return numpy != nullptr;
}

}  // namespace

// For a 2×3 array this raises "lookup_many() takes a one-dimensional array, not one of 2
// dimensions". Kinds such as float ('f') or bool ('b') are rejected.
void CheckArray(const char* function, py::handle argument) {
  const auto array = py::reinterpret_borrow<py::array>(argument);
  if (array.ndim() != 1) {
    throw py::value_error(std::string(function) + "() takes a one-dimensional array, not one of " +
                          std::to_string(array.ndim()) + " dimensions");
  }
  const char kind = array.dtype().kind();
  if (kind != 'i' && kind != 'u' && kind != 'U' && kind != 'S' && kind != 'O') {
    throw py::type_error(std::string(function) + "() cannot look up an array of " +
                         py::str(array.dtype()).cast<std::string>() + "; pass integers or strings");
  }
}

py::list ArrayTexts(const char* function, py::handle argument) {
  CheckArray(function, argument);
  const auto array = py::reinterpret_borrow<py::array>(argument);
  // CheckArray has already rejected every other kind, so default is reached only for 'O'.
  switch (array.dtype().kind()) {
    case 'i':
      return IntegerTexts<std::int64_t>(array);
    case 'u':
      return IntegerTexts<std::uint64_t>(array);
    case 'U':
      return UnicodeTexts(array);
    case 'S':
      return BytesTexts(array);
    default:
      return ObjectTexts(array);
  }
}

// The short-circuit keeps pybind11's array check from running at all when NumPy was never
// imported.
bool IsArray(py::handle argument) { return NumpyImported() && py::isinstance<py::array>(argument); }

// Lists and tuples are excluded first, so they take IterableTexts' direct copy even when NumPy is
// loaded. __array__ is looked up on the type, not on the instance.
bool HasArray(py::handle argument) {
  PyObject* const object = argument.ptr();
  return !PyList_Check(object) && !PyTuple_Check(object) && NumpyImported() &&
         py::hasattr(py::type::of(argument), "__array__");
}

py::list IterableTexts(py::handle argument) {
  // The items come straight from the sequence's storage, and each gets a new reference. No Python
  // code runs in the loop, so the sequence cannot change while it is copied.
  if (PyList_Check(argument.ptr()) || PyTuple_Check(argument.ptr())) {
    const py::ssize_t size = PySequence_Fast_GET_SIZE(argument.ptr());
    PyObject** const items = PySequence_Fast_ITEMS(argument.ptr());
    py::list texts = NewList(size);
    for (py::ssize_t i = 0; i < size; ++i) PyList_SET_ITEM(texts.ptr(), i, Py_NewRef(items[i]));
    return texts;
  }
  // A general iterable, such as a generator, may run Python code for each item; an error it raises
  // reaches the caller through pybind11.
  py::list texts;
  for (py::handle item : argument) texts.append(item);
  return texts;
}

std::string TypeName(PyObject* object) { return Py_TYPE(object)->tp_name; }

// bytearray is rejected too, since iterating it would give ints.
void CheckNotOneText(const char* function, py::handle argument) {
  PyObject* const object = argument.ptr();
  if (PyUnicode_Check(object) || PyBytes_Check(object) || PyByteArray_Check(object)) {
    throw py::type_error(std::string(function) + "() takes an iterable of str, not a single " +
                         TypeName(object) + "; use lookup() for one text");
  }
}

std::string_view ItemUtf8(const char* function, std::size_t index, PyObject* item) {
  if (!PyUnicode_Check(item)) {
    throw py::type_error(std::string(function) + "(): item " + std::to_string(index) + " is " +
                         TypeName(item) + ", not str");
  }
  return Utf8Of(item);
}

std::string_view Utf8Of(PyObject* text) {
  Py_ssize_t size;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) throw py::error_already_set();
  return {data, static_cast<std::size_t>(size)};
}

std::string_view TextArgument(const char* function, py::handle text) {
  if (!PyUnicode_Check(text.ptr())) {
    throw py::type_error(std::string(function) + "() takes a str, not " + TypeName(text.ptr()));
  }
  return Utf8Of(text.ptr());
}

// The single-text check must come first, because a str is itself iterable and would otherwise be
// looked up one character at a time. IsArray goes before HasArray because an ndarray also has
// __array__. The converted array from asarray only has to live until ArrayTexts has copied its
// elements.
py::list CollectTexts(py::handle argument) {
  constexpr char kFunction[] = "lookup_many";
  CheckNotOneText(kFunction, argument);
  if (IsArray(argument)) return ArrayTexts(kFunction, argument);
  if (HasArray(argument)) {
    return ArrayTexts(kFunction, py::module_::import("numpy").attr("asarray")(argument));
  }
  return IterableTexts(argument);
}

}  // namespace zorvane_python
