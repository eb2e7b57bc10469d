/*
 * Builds the Python struct-sequence type zorvane.City and converts in both directions. CityList
 * turns cities into tuples whose str come from a shared cache. CityOf checks a tuple's type and
 * fields and hands back views of its str. Both follow the field order of kFields.
 */
#include "python/src/city_type.h"

#include <array>
#include <iterator>
#include <string>

#include "python/src/struct_sequence.h"
#include "python/src/texts.h"

namespace py = pybind11;

namespace zorvane_python {
namespace {

// The null pair ends the table and is not counted as a field.
PyStructSequence_Field kFields[] = {
    {"area_code", "the long-distance area code, with its 0 (0755)"},
    {"province", "the province, as the blocks name it"},
    {"city", "the city, as the blocks name it"},
    {"zip", "the postal code"},
    {nullptr, nullptr},
};

constexpr char kDoc[] =
    "A city of the area-code table, a named tuple of str: area_code, province, "
    "city and zip. Database.blocks_of takes it back.";

constexpr char kName[] = "zorvane.City";

}  // namespace

PyTypeObject* CityType() {
  static PyStructSequence_Desc desc = {kName, kDoc, kFields,
                                       static_cast<int>(std::size(kFields) - 1)};
  // As static locals, the type is made on the first call and the same pointer is returned after.
  static PyTypeObject* const type = PyStructSequence_NewType(&desc);
  return type;
}

py::list CityList(const std::vector<zorvane::City>& cities, StrCache& cache) {
  // The list starts with empty slots, each filled below by PyList_SET_ITEM, which takes over the
  // tuple's reference.
  py::list list(cities.size());
  for (std::size_t i = 0; i < cities.size(); ++i) {
    const zorvane::City& c = cities[i];
    std::array<PyObject*, 4> fields{};
    const std::array<std::string_view, 4> texts = {c.area_code, c.province, c.city, c.zip};
    bool made = true;
    for (std::size_t f = 0; f < texts.size(); ++f) {
      PyObject* str = cache.Get(texts[f]);
      made = made && str != nullptr;
      // Every field takes its own reference and a null stays null, so on failure each can be
      // released with Py_XDECREF before the pending error is raised.
      fields[f] = Py_XNewRef(str);
    }
    if (!made) {
      for (PyObject* field : fields) Py_XDECREF(field);
      throw py::error_already_set();
    }
    PyObject* city = NewStructSequence(CityType(), fields);
    if (city == nullptr) throw py::error_already_set();
    PyList_SET_ITEM(list.ptr(), static_cast<py::ssize_t>(i), city);
  }
  return list;
}

zorvane::City CityOf(const char* function, py::handle city) {
  // Subclasses of City pass this check too.
  if (!PyObject_TypeCheck(city.ptr(), CityType())) {
    throw py::type_error(std::string(function) + "() takes a zorvane.City, not " +
                         Py_TYPE(city.ptr())->tp_name);
  }
  std::array<std::string_view, 4> texts;
  for (std::size_t f = 0; f < texts.size(); ++f) {
    PyObject* field = PyStructSequence_GET_ITEM(city.ptr(), static_cast<py::ssize_t>(f));
    if (!PyUnicode_Check(field)) {
      throw py::type_error(std::string(function) + "(): the City's " + kFields[f].name + " is " +
                           Py_TYPE(field)->tp_name + ", not str");
    }
    texts[f] = Utf8Of(field);
  }
  // Same field order in which CityList reads a City.
  return {texts[0], texts[1], texts[2], texts[3]};
}

}  // namespace zorvane_python
