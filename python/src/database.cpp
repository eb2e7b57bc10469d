/*
 * Wraps a shared LocationData for Python and turns the engine's answers into Python objects. Every
 * method first copies the pointer through Held(), so Close() only resets db_, and the data itself
 * goes once the last running call returns. Text fields go through cache_, so equal texts share one
 * str. Lookup builds a Record from an array of owned references. LookupMany and LookupFrame hand
 * the work to column builders. The city queries and BlocksOf turn index results into lists.
 * frame_categories_ is built on the first LookupFrame call and reused by later ones.
 */
#include "python/src/database.h"

#include <array>
#include <vector>

#include "python/src/city_type.h"
#include "python/src/columns.h"
#include "python/src/interned.h"
#include "python/src/record_type.h"
#include "python/src/texts.h"

namespace py = pybind11;

namespace zorvane_python {

namespace {

// An empty path falls back to DefaultDatabasePath(). A null result carries error's code and
// message into OpenError, which the module's translator turns into a zorvane.Error subclass or
// MemoryError.
std::unique_ptr<zorvane::LocationData> Open(const std::string& path) {
  zorvane::OpenError error;
  std::unique_ptr<zorvane::LocationData> db =
      zorvane::LocationData::Open(path.empty() ? zorvane::DefaultDatabasePath() : path, &error);
  if (!db) throw OpenError(error.code, error.message);
  return db;
}

}  // namespace

// path_ is read back from the opened database, so it holds the default path when "" was passed,
// and it stays readable after Close() resets db_.
Database::Database(const std::string& path) : db_(Open(path)), path_(db_->path()) {}

std::shared_ptr<const zorvane::LocationData> Database::Held() const {
  // Returning a copy, not a reference, keeps the data alive for the whole call even if another
  // thread calls Close() in the meantime.
  if (db_ == nullptr) throw ClosedError("the database " + path_ + " is closed");
  return db_;
}

py::object Database::Lookup(py::handle text, bool normalize, bool all_numbers) {
  // The record's texts lie in the database: it is kept while they are read.
  const std::shared_ptr<const zorvane::LocationData> db = Held();
  const zorvane::Record r = db->Lookup(TextArgument("lookup", text),
                                       {.normalize = normalize, .all_numbers = all_numbers});
  // "replace" turns bytes that are not UTF-8 into U+FFFD instead of failing. From here block is a
  // new reference, owned by fields.
  PyObject* block = PyUnicode_DecodeUTF8(r.block_text.data(), r.block_size, "replace");
  if (block == nullptr) throw py::error_already_set();
  // fields holds owned references: input, status and block in slots 0 to 2, and the eight texts of
  // the loop from slot 3 on. Slots not yet set are null from aggregate initialization.
  std::array<PyObject*, kColumns.size()> fields = {Py_NewRef(text.ptr()),
                                                   Py_NewRef(StatusStr(r.status)), block};
  const std::array<std::string_view, kColumns.size() - 3> texts = {
      r.carrier, r.area,      r.province,        r.city,
      r.zip,     r.area_code, r.service_class(), r.service_name()};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PyObject* str = cache_.Get(texts[i]);
    fields[i + 3] = Py_XNewRef(str);
    // On a failed Get, every reference taken so far is dropped. Py_XDECREF skips the slots still
    // null, so the error path leaks nothing.
    if (str == nullptr) {
      for (PyObject* field : fields) Py_XDECREF(field);
      throw py::error_already_set();
    }
  }
  PyObject* record = NewRecord(fields);
  // record is a new reference; reinterpret_steal hands it to the returned object without another
  // increment.
  if (record == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(record);
}

py::dict Database::LookupMany(py::handle texts, bool normalize, bool all_numbers) {
  const std::shared_ptr<const zorvane::LocationData> db = Held();
  // The local db keeps the database alive until LookupColumns returns, even across a concurrent
  // Close().
  return LookupColumns(*db, cache_, CollectTexts(texts),
                       {.normalize = normalize, .all_numbers = all_numbers});
}

py::object Database::LookupFrame(py::handle texts, bool normalize, bool all_numbers) {
  const std::shared_ptr<const zorvane::LocationData> db = Held();
  // pandas first: without it nothing else is worth doing.
  const py::module_ pandas = ImportPandas();
  if (!frame_categories_) {
    // Made aside: pandas may let another thread in meanwhile, which may make
    // them too; the first made stays.
    FrameCategories made(*db, cache_, pandas);
    if (!frame_categories_) frame_categories_.emplace(std::move(made));
  }
  return zorvane_python::LookupFrame(*db, *frame_categories_, pandas, texts,
                                     {.normalize = normalize, .all_numbers = all_numbers});
}

py::list Database::CitiesOfAreaCode(py::handle code) {
  const std::shared_ptr<const zorvane::LocationData> db = Held();
  return CityList(db->area_codes().OfCode(TextArgument("cities_of_area_code", code)), cache_);
}

py::list Database::CitiesNamed(py::handle name) {
  const std::shared_ptr<const zorvane::LocationData> db = Held();
  return CityList(db->area_codes().Named(TextArgument("cities_named", name)), cache_);
}

py::list Database::CitiesOfZip(py::handle zip) {
  const std::shared_ptr<const zorvane::LocationData> db = Held();
  return CityList(db->area_codes().OfZip(TextArgument("cities_of_zip", zip)), cache_);
}

py::list Database::BlocksOf(py::handle city) {
  const std::shared_ptr<const zorvane::LocationData> db = Held();
  const zorvane::City c = CityOf("blocks_of", city);
  std::vector<zorvane::CarrierBlocks> counts;
  {
    // It reads every block; the City's texts stay while the caller holds it.
    py::gil_scoped_release released;
    // The GIL is released for the scan. Both c and the local shared_ptr stay valid meanwhile, so
    // no Python code running in the meantime can free what is read.
    counts = db->BlocksOf(c);
  }
  // The list is sized up front and each slot is filled once, in the order db->BlocksOf gave.
  py::list list(counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    PyObject* carrier = cache_.Get(counts[i].carrier);
    if (carrier == nullptr) throw py::error_already_set();
    // carrier is borrowed from cache_. make_tuple takes its own reference to it, and the count
    // becomes a Python int.
    list[i] = py::make_tuple(py::handle(carrier), counts[i].blocks);
  }
  return list;
}

}  // namespace zorvane_python
