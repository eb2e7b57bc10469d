#include "python/src/columns.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "python/src/block_ranks.h"
#include "python/src/dense_ids.h"
#include "python/src/interned.h"
#include "python/src/record_type.h"
#include "python/src/release_gil.h"
#include "python/src/texts.h"

namespace py = pybind11;

namespace zorvane_python {
namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15u;

// A distinct answer apart from the block: its status, its six texts and its
// service. Records share a few thousand of them.
struct Row {
  zorvane::Status status;
  std::uint8_t service;
  std::array<std::string_view, 6> fields;

  explicit Row(const zorvane::Record& r)
      : status(r.status), service(r.service), fields{r.carrier, r.area, r.province,
                                                     r.city,    r.zip,  r.area_code} {}

  bool operator==(const Row& other) const {
    if (status != other.status || service != other.service) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The same text at the same place: the texts are the Database's own.
      if (fields[i].data() != other.fields[i].data() || fields[i].size() != other.fields[i].size())
        return false;
    }
    return true;
  }

  // The service's class and name, the last two columns.
  std::array<std::string_view, 2> service_texts() const {
    return {zorvane::ServiceClassOf(service), zorvane::ServiceNameOf(service)};
  }
};

struct RowHash {
  std::uint64_t operator()(const Row& row) const {
    std::uint64_t h = static_cast<std::uint64_t>(row.status) << 8 | row.service;
    for (std::string_view f : row.fields)
      h = (h ^ reinterpret_cast<std::uintptr_t>(f.data())) * kGolden;
    return h;
  }
};

// A record as the numbers of its row and its block.
struct Answer {
  std::uint32_t row;
  std::uint32_t block;
};

// What the lookups leave for the columns.
struct Lookups {
  std::vector<Answer> answers;
  DenseIds<Row, RowHash> rows;
  BlockRanks blocks;
};

// Texts looked up at a time: the views of a chunk are all the scratch the
// texts take, and the GIL is taken back once a chunk.
constexpr std::size_t kChunk = std::size_t{1} << 14;

Lookups LookUp(const zorvane::LocationData& db, const py::list& texts,
               const zorvane::LookupOptions& options) {
  const auto n = static_cast<std::size_t>(PyList_GET_SIZE(texts.ptr()));
  Lookups lookups{std::vector<Answer>(n), {}, BlockRanks(n)};
  std::vector<std::string_view> utf8(std::min(n, kChunk));
  for (std::size_t begin = 0; begin < n; begin += kChunk) {
    const std::size_t end = std::min(n, begin + kChunk);
    for (std::size_t i = begin; i < end; ++i) {
      utf8[i - begin] =
          ItemUtf8("lookup_many", i, PyList_GET_ITEM(texts.ptr(), static_cast<py::ssize_t>(i)));
    }
    std::optional<py::gil_scoped_release> released;
    if (n >= kReleaseGilFrom) released.emplace();
    for (std::size_t i = begin; i < end; ++i) {
      const zorvane::Record r = db.Lookup(utf8[i - begin], options);
      lookups.answers[i] = {lookups.rows.Add(Row(r)), lookups.blocks.Add(r.block())};
    }
  }
  lookups.blocks.Sort();
  return lookups;
}

// The str objects of a row: kColumns from status on, without block.
using RowStr = std::array<PyObject*, kColumns.size() - 2>;

// The str objects of each row, borrowed from the cache and the statuses.
std::vector<RowStr> RowStrs(const std::vector<Row>& rows, StrCache& cache) {
  std::vector<RowStr> strs(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    const std::array<std::string_view, 2> service = row.service_texts();
    strs[r][0] = StatusStr(row.status);
    for (std::size_t f = 1; f < strs[r].size(); ++f) {
      const std::string_view text =
          f <= row.fields.size() ? row.fields[f - 1] : service[f - 1 - row.fields.size()];
      if ((strs[r][f] = cache.Get(text)) == nullptr) throw py::error_already_set();
    }
  }
  return strs;
}

// The str of each distinct block, by its rank.
std::vector<py::object> BlockStrs(const BlockRanks& blocks) {
  std::vector<PyObject*> made(blocks.size());
  const bool all_made = blocks.MakeStrs(made.data());
  std::vector<py::object> strs(made.size());
  for (std::size_t b = 0; b < strs.size(); ++b)
    strs[b] = py::reinterpret_steal<py::object>(made[b]);
  if (!all_made) throw py::error_already_set();
  return strs;
}

}  // namespace

py::dict LookupColumns(const zorvane::LocationData& db, StrCache& cache, py::list texts,
                       const zorvane::LookupOptions& options) {
  const auto n = static_cast<std::size_t>(PyList_GET_SIZE(texts.ptr()));
  if (n >= kOtherBlock) throw py::value_error("lookup_many() takes fewer than 2**31 texts");
  // Scratch stays small (the views of a chunk, the blocks' bitmap): each
  // page new to the process costs a trip into the kernel, and the lists
  // take what the process has already freed.
  const Lookups lookups = LookUp(db, texts, options);
  const std::vector<RowStr> row_strs = RowStrs(lookups.rows.keys(), cache);
  const std::vector<py::object> block_strs = BlockStrs(lookups.blocks);

  // kColumns: input, status, block, then the six texts and, with
  // all_numbers, the service's two.
  const auto size = static_cast<py::ssize_t>(n);
  const std::size_t count = options.all_numbers ? kColumns.size() : kTupleFields;
  std::array<py::list, kColumns.size()> columns;
  columns[0] = std::move(texts);
  for (std::size_t c = 1; c < count; ++c) {
    columns[c] = py::reinterpret_steal<py::list>(PyList_New(size));
    if (!columns[c]) throw py::error_already_set();
  }
  PyObject* const status = columns[1].ptr();
  PyObject* const block = columns[2].ptr();
  for (py::ssize_t i = 0; i < size; ++i) {
    const Answer& answer = lookups.answers[static_cast<std::size_t>(i)];
    const RowStr& strs = row_strs[answer.row];
    PyList_SET_ITEM(status, i, Py_NewRef(strs[0]));
    PyList_SET_ITEM(block, i, Py_NewRef(block_strs[lookups.blocks.Rank(answer.block)].ptr()));
    for (std::size_t f = 1; f + 2 < kTupleFields; ++f) {
      PyList_SET_ITEM(columns[f + 2].ptr(), i, Py_NewRef(strs[f]));
    }
    for (std::size_t f = kTupleFields - 2; f + 2 < count; ++f) {
      PyList_SET_ITEM(columns[f + 2].ptr(), i, Py_NewRef(strs[f]));
    }
  }

  py::dict result;
  for (std::size_t c = 0; c < count; ++c) {
    if (PyDict_SetItem(result.ptr(), ColumnKey(c), columns[c].ptr()) != 0) {
      throw py::error_already_set();
    }
  }
  return result;
}

}  // namespace zorvane_python
