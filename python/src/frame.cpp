#include "python/src/frame.h"

#include <pybind11/numpy.h>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "python/src/block_ranks.h"
#include "python/src/frame_texts.h"
#include "python/src/interned.h"
#include "python/src/record_type.h"
#include "python/src/release_gil.h"

namespace py = pybind11;

namespace zorvane_python {
namespace {

constexpr std::size_t kStatusCount = static_cast<std::size_t>(zorvane::Status::kService) + 1;
// carrier, area, province, city, zip and area_code, as the place table has them.
constexpr std::size_t kPlaceTexts = std::tuple_size_v<zorvane::PlaceFields>;
// Then a service's class and name; after input, status and block in kColumns.
static_assert(kPlaceColumns == kPlaceTexts + 2 && kColumns.size() == kPlaceColumns + 3);

// The width pandas keeps the codes of `count` categories in, the smallest
// that holds them: codes made so are taken as they are, without a copy.
std::size_t CodeWidth(std::size_t count) {
  if (count < 127) return 1;
  if (count < 32767) return 2;
  return 4;
}

// A column's codes, `width` bytes each, in a new NumPy array.
class Codes {
 public:
  Codes(std::size_t width, std::size_t size) : width_(width) {
    switch (width) {
      case 1:
        array_ = py::array_t<std::int8_t>(static_cast<py::ssize_t>(size));
        break;
      case 2:
        array_ = py::array_t<std::int16_t>(static_cast<py::ssize_t>(size));
        break;
      default:
        array_ = py::array_t<std::int32_t>(static_cast<py::ssize_t>(size));
        break;
    }
    data_ = array_.mutable_data();
  }

  // Without the GIL too: the array is this call's alone.
  void Put(std::size_t i, std::int32_t code) {
    switch (width_) {
      case 1:
        static_cast<std::int8_t*>(data_)[i] = static_cast<std::int8_t>(code);
        break;
      case 2:
        static_cast<std::int16_t*>(data_)[i] = static_cast<std::int16_t>(code);
        break;
      default:
        static_cast<std::int32_t*>(data_)[i] = code;
        break;
    }
  }

  const py::array& array() const { return array_; }

 private:
  std::size_t width_;
  py::array array_;
  void* data_ = nullptr;
};

// A column of the texts of `count` places: its distinct texts as categories,
// in the order of the first place that has each, and each place's code.
template <typename TextOf>
FrameCategories::Column PlaceColumn(std::size_t count, TextOf text_of, StrCache& cache,
                                    const py::module_& pandas) {
  FrameCategories::Column column;
  std::unordered_map<std::string_view, std::int32_t> code_of_text;
  py::list categories;
  column.code_of_place.resize(count);
  for (std::size_t place = 0; place < count; ++place) {
    const std::string_view text = text_of(static_cast<std::uint32_t>(place));
    const auto [at, added] =
        code_of_text.try_emplace(text, static_cast<std::int32_t>(code_of_text.size()));
    if (added) {
      PyObject* str = cache.Get(text);
      if (str == nullptr) throw py::error_already_set();
      categories.append(py::handle(str));
    }
    column.code_of_place[place] = at->second;
  }
  column.width = CodeWidth(code_of_text.size());
  column.dtype = pandas.attr("CategoricalDtype")(categories);
  return column;
}

// The block column, from each row's block code in `codes`.
py::object BlockColumn(BlockRanks& blocks, py::array_t<std::uint32_t>& codes,
                       const py::module_& pandas) {
  blocks.Sort();
  const auto n = static_cast<std::size_t>(codes.size());
  std::uint32_t* const code = codes.mutable_data();
  // The ranks go over the codes when they take four bytes too.
  std::optional<Codes> narrow;
  if (const std::size_t width = CodeWidth(blocks.size()); width != 4) narrow.emplace(width, n);
  {
    std::optional<py::gil_scoped_release> released;
    if (n >= kReleaseGilFrom) released.emplace();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t rank = blocks.Rank(code[i]);
      if (narrow) {
        narrow->Put(i, static_cast<std::int32_t>(rank));
      } else {
        code[i] = rank;
      }
    }
  }
  const py::array ranks = narrow ? narrow->array() : py::array(codes.attr("view")("int32"));

  py::array strs = ObjectArray(blocks.size());
  if (!blocks.MakeStrs(static_cast<PyObject**>(strs.mutable_data()))) throw py::error_already_set();
  const py::object categories =
      pandas.attr("Index")(strs, py::arg("dtype") = "object", py::arg("copy") = false);
  // Sorted and distinct (blocks are ASCII, and their bytes sort as str):
  // asked first, pandas learns they are unique from one ordered pass
  // instead of a hash table of them all.
  (void)categories.attr("is_monotonic_increasing").cast<bool>();
  const py::object dtype = pandas.attr("CategoricalDtype")(categories);
  return pandas.attr("Categorical").attr("from_codes")(ranks, py::arg("dtype") = dtype);
}

}  // namespace

py::module_ ImportPandas() {
  try {
    return py::module_::import("pandas");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    py::raise_from(e, PyExc_ImportError,
                   "lookup_frame() needs pandas (Debian: python3-pandas); lookup_many() does not");
    throw py::error_already_set();
  }
}

FrameCategories::FrameCategories(const zorvane::LocationData& db, StrCache& cache,
                                 const py::module_& pandas) {
  py::list statuses;
  for (std::size_t s = 0; s < kStatusCount; ++s) {
    statuses.append(py::handle(StatusStr(static_cast<zorvane::Status>(s))));
  }
  status_.dtype = pandas.attr("CategoricalDtype")(statuses);
  status_.width = CodeWidth(kStatusCount);

  const std::size_t count = db.places().size();
  for (std::size_t c = 0; c < kPlaceTexts; ++c) {
    places_[c] = PlaceColumn(
        count, [&db, c](std::uint32_t place) { return db.places()[place][c]; }, cache, pandas);
  }
  places_[kPlaceTexts] = PlaceColumn(
      count, [&db](std::uint32_t place) { return zorvane::ServiceClassOf(db.ServiceOf(place)); },
      cache, pandas);
  places_[kPlaceTexts + 1] = PlaceColumn(
      count, [&db](std::uint32_t place) { return zorvane::ServiceNameOf(db.ServiceOf(place)); },
      cache, pandas);
}

py::object LookupFrame(const zorvane::LocationData& db, const FrameCategories& categories,
                       const py::module_& pandas, py::handle argument,
                       const zorvane::LookupOptions& options) {
  FrameTexts texts(argument, pandas);
  const std::size_t n = texts.size();
  if (n >= kOtherBlock) throw py::value_error("lookup_frame() takes fewer than 2**31 texts");
  const std::size_t place_columns = options.all_numbers ? kPlaceColumns : kPlaceColumns - 2;
  Codes status(categories.status().width, n);
  std::vector<Codes> places;
  for (std::size_t c = 0; c < place_columns; ++c) places.emplace_back(categories.place(c).width, n);
  // A place id the table lacks has no texts, as place 0.
  const std::size_t place_count = categories.place(0).code_of_place.size();
  // A mobile number's block is seven digits: its value, in four bytes (0
  // for a rejected text, whose block is no block). With all numbers a
  // block may be a landline's national number, leading 0 and all: the
  // call's distinct block texts are the column's categories then.
  py::array_t<std::uint32_t> block_codes(static_cast<py::ssize_t>(n));
  std::uint32_t* const block_code = block_codes.mutable_data();
  std::optional<BlockRanks> blocks;
  if (options.all_numbers) blocks.emplace(n);

  std::string scratch;
  FrameTexts::Digits digits;
  for (std::size_t begin = 0; begin < n; begin += texts.chunk()) {
    const std::size_t end = std::min(n, begin + texts.chunk());
    texts.Prepare(begin, end);
    std::optional<py::gil_scoped_release> released;
    if (n >= kReleaseGilFrom) released.emplace();
    for (std::size_t i = begin; i < end; ++i) {
      const zorvane::LocationData::Answer answer =
          db.Judge(texts.Text(i, digits), options, &scratch);
      status.Put(i, static_cast<std::int32_t>(answer.status));
      const std::uint32_t place = answer.place < place_count ? answer.place : 0;
      for (std::size_t c = 0; c < place_columns; ++c) {
        places[c].Put(i, categories.place(c).code_of_place[place]);
      }
      if (blocks) {
        block_code[i] = blocks->Add(answer.block);
      } else {
        const std::uint32_t value = SevenDigits(answer.block);
        block_code[i] = value == kOtherBlock ? 0 : value;
      }
    }
  }

  const py::object from_codes = pandas.attr("Categorical").attr("from_codes");
  py::dict columns;
  columns[py::handle(ColumnKey(0))] = texts.input();
  columns[py::handle(ColumnKey(1))] =
      from_codes(status.array(), py::arg("dtype") = categories.status().dtype);
  columns[py::handle(ColumnKey(2))] =
      blocks ? BlockColumn(*blocks, block_codes, pandas) : py::object(block_codes);
  for (std::size_t c = 0; c < place_columns; ++c) {
    columns[py::handle(ColumnKey(c + 3))] =
        from_codes(places[c].array(), py::arg("dtype") = categories.place(c).dtype);
  }
  // copy=False: the columns are this call's own, and pandas would copy
  // them all otherwise.
  return pandas.attr("DataFrame")(columns, py::arg("index") = texts.index(),
                                  py::arg("copy") = false);
}

}  // namespace zorvane_python
