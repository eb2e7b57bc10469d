/*
 * Takes lookup_frame's argument, copies it into an array owned by the call, and sorts it into one
 * of four kinds: signed or unsigned integer arrays, object arrays and plain iterables whose items
 * are read as str, and other NumPy arrays whose items are made into str. The constructor runs
 * first. After that, LookupFrame calls Prepare for each chunk with the GIL held, and Text for each
 * row without it. Integer kinds need no preparing, so their one chunk spans every row. The others
 * are readied 16384 rows at a time into utf8_, whose views point into str objects kept alive by
 * input_ or made_.
 */
#include "python/src/frame_texts.h"

#include <algorithm>

#include "python/src/texts.h"

namespace py = pybind11;

namespace zorvane_python {
namespace {

constexpr char kFunction[] = "lookup_frame";

// Rows readied at a time: a chunk's views stay small, and the GIL is taken
// back once a chunk.
constexpr std::size_t kChunk = std::size_t{1} << 14;

// A new object array of the items of any iterable.
py::array ItemArray(py::handle argument) {
  // copied keeps the materialized list alive while its items are read. A list or tuple is read in
  // place, borrowed.
  py::list copied;  // the items of an iterable that is not a list or a tuple
  PyObject* sequence = argument.ptr();
  if (!PyList_Check(sequence) && !PyTuple_Check(sequence)) {
    copied = IterableTexts(argument);
    sequence = copied.ptr();
  }
  // Both branches leave a list or tuple in sequence, which the PySequence_Fast macros require.
  const py::ssize_t size = PySequence_Fast_GET_SIZE(sequence);
  PyObject** const items = PySequence_Fast_ITEMS(sequence);
  py::array array = ObjectArray(static_cast<std::size_t>(size));
  auto** const slots = static_cast<PyObject**>(array.mutable_data());
  // Each slot takes its own reference, so the array keeps the items even if the caller's list
  // changes or goes away later.
  for (py::ssize_t i = 0; i < size; ++i) slots[i] = Py_NewRef(items[i]);
  return array;
}

}  // namespace

py::array ObjectArray(std::size_t size) {
  return {py::dtype("O"), py::array::ShapeContainer{static_cast<py::ssize_t>(size)}};
}

FrameTexts::FrameTexts(py::handle argument, const py::module_& pandas) {
  CheckNotOneText(kFunction, argument);
  if (IsArray(argument)) {
    FromArray(py::reinterpret_borrow<py::array>(argument));
  } else if (HasArray(argument)) {
    // Only a pandas Series supplies index_. Other array-likes keep None, and pandas then numbers
    // the rows 0, 1, 2, ...
    if (py::isinstance(argument, pandas.attr("Series"))) index_ = argument.attr("index");
    FromArray(py::module_::import("numpy").attr("asarray")(argument));
  } else {
    input_ = ItemArray(argument);
    kind_ = Kind::kItems;
  }
  size_ = static_cast<std::size_t>(input_.shape(0));
  // Integer rows need no Prepare, so one chunk spans them all. For a 100000-row int64 array,
  // chunk_ is 100000. max(…, 1) keeps the step positive, so a loop stepping by chunk() always
  // advances.
  chunk_ =
      kind_ == Kind::kSigned || kind_ == Kind::kUnsigned ? std::max<std::size_t>(size_, 1) : kChunk;
}

void FrameTexts::FromArray(const py::array& array) {
  CheckArray(kFunction, array);
  // The call's own copy, in one block.
  input_ = array.attr("copy")();
  switch (array.dtype().kind()) {
    case 'i':
      // ensure casts to C-contiguous int64, making a new array when the dtype is narrower. It
      // gives a null array with a Python error set on failure, which the check below throws.
      integers_ =
          py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(input_);
      kind_ = Kind::kSigned;
      break;
    case 'u':
      integers_ =
          py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>::ensure(input_);
      kind_ = Kind::kUnsigned;
      break;
    // Object arrays are read like the items of an iterable, each item checked as a str in Prepare.
    case 'O':
      kind_ = Kind::kItems;
      break;
    default:
      // Every other kind that CheckArray lets through, such as str or bytes arrays, is turned into
      // str a chunk at a time by ArrayTexts.
      kind_ = Kind::kArrayTexts;
      break;
  }
  if ((kind_ == Kind::kSigned || kind_ == Kind::kUnsigned) && !integers_) {
    throw py::error_already_set();
  }
}

void FrameTexts::Prepare(std::size_t begin, std::size_t end) {
  begin_ = begin;
  // Integer kinds are formatted straight from integers_ in Text, so there is nothing to ready.
  if (kind_ == Kind::kSigned || kind_ == Kind::kUnsigned) return;
  utf8_.resize(end - begin);
  if (kind_ == Kind::kArrayTexts) {
    const py::object part =
        input_[py::slice(static_cast<py::ssize_t>(begin), static_cast<py::ssize_t>(end), 1)];
    // made_ holds this chunk's new str until the next Prepare, because utf8_ views their bytes.
    made_ = ArrayTexts(kFunction, part);
    for (std::size_t i = 0; i < utf8_.size(); ++i) {
      utf8_[i] = Utf8Of(PyList_GET_ITEM(made_.ptr(), static_cast<py::ssize_t>(i)));
    }
    return;
  }
  PyObject* const* const items = static_cast<PyObject* const*>(input_.data());
  for (std::size_t i = begin; i < end; ++i) {
    // A null slot is read as None, as NumPy reads it. ItemUtf8 then raises TypeError for it,
    // naming row i.
    utf8_[i - begin] = ItemUtf8(kFunction, i, items[i] != nullptr ? items[i] : Py_None);
  }
}

}  // namespace zorvane_python
