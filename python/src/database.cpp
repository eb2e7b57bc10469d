#include "python/src/database.h"

#include <array>

#include "python/src/columns.h"
#include "python/src/interned.h"
#include "python/src/record_type.h"
#include "python/src/texts.h"

namespace py = pybind11;

namespace zorvane_python {

namespace {

std::unique_ptr<zorvane::Database> Open(const std::string& path) {
  std::string error;
  std::unique_ptr<zorvane::Database> db = zorvane::Database::Open(path, &error);
  if (!db) throw OpenError(error);
  return db;
}

}  // namespace

Database::Database(const std::string& path) : db_(Open(path)) {}

py::object Database::Lookup(py::handle text, bool normalize) {
  if (!PyUnicode_Check(text.ptr())) {
    throw py::type_error(std::string("lookup() takes a str, not ") + Py_TYPE(text.ptr())->tp_name);
  }
  const zorvane::Record r = db_->Lookup(Utf8Of(text.ptr()), {.normalize = normalize});
  PyObject* block = PyUnicode_DecodeUTF8(r.block_text.data(), r.block_size, "replace");
  if (block == nullptr) throw py::error_already_set();
  std::array<PyObject*, kColumns.size()> fields = {Py_NewRef(text.ptr()),
                                                   Py_NewRef(StatusStr(r.status)), block};
  const std::array<std::string_view, 6> texts = {r.carrier, r.area, r.province,
                                                 r.city,    r.zip,  r.area_code};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PyObject* str = cache_.Get(texts[i]);
    fields[i + 3] = Py_XNewRef(str);
    if (str == nullptr) {
      for (PyObject* field : fields) Py_XDECREF(field);
      throw py::error_already_set();
    }
  }
  PyObject* record = NewRecord(fields);
  if (record == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(record);
}

py::dict Database::LookupMany(py::handle texts, bool normalize) {
  return LookupColumns(*db_, cache_, CollectTexts(texts), {.normalize = normalize});
}

}  // namespace zorvane_python
