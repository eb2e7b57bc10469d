// The extension module zorvane._zorvane; the package zorvane re-exports it.
// Signatures are written in the docstrings ("name(...)\n--\n\n"), which
// Python reads as __text_signature__ for help() and inspect.
#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "python/src/city_type.h"
#include "python/src/database.h"
#include "python/src/interned.h"
#include "python/src/record_type.h"

namespace py = pybind11;
using zorvane_python::Database;

namespace {

constexpr char kModuleDoc[] =
    "The lookup of Zorvane's window as a Python module: which carrier issued an\n"
    "eleven-digit Chinese mobile number, and where the number belongs; on\n"
    "request also landlines and service numbers, and the cities of an area code,\n"
    "a name or a postal code. The carrier is the block's original one: since\n"
    "2019 a number may have moved to another carrier.";

constexpr char kErrorDoc[] =
    "A database that cannot be opened, or a call on a closed one. The message\n"
    "names the file and the cause; the subclasses tell the causes apart.";
constexpr char kNoSuchFileDoc[] = "No file at the path; also a FileNotFoundError.";
constexpr char kCannotReadDoc[] =
    "A file that cannot be read: no permission, a read error; also an OSError.";
constexpr char kNotADatabaseDoc[] = "A file that is not a Zorvane database, or a damaged one.";
constexpr char kWrongPasswordDoc[] = "A Zorvane database with another password.";

constexpr char kDatabaseDoc[] =
    "An open location database. Its data is read once, when it opens; lookups\n"
    "answer from memory and never touch the file. One Database may be used by\n"
    "any number of threads at once.";

constexpr char kInitDoc[] =
    "__init__(self, path=None)\n--\n\n"
    "Opens the database at path (str, bytes or os.PathLike). Without one:\n"
    "$ZORVANE_DB when set, else the database installed with the library.\n"
    "Raises a subclass of zorvane.Error when it cannot be opened (MemoryError\n"
    "when memory runs out). A Database is a context manager, which closes it.";

constexpr char kCloseDoc[] =
    "close(self, /)\n--\n\n"
    "Lets the database's memory go; any later call but close() raises\n"
    "zorvane.Error. A lookup_many or blocks_of running in another thread\n"
    "meanwhile finishes first.";

// The first line becomes __text_signature__. Its / and * match the pos_only and kw_only markers on
// lookup's def below, so help() and inspect show the real calling rules.
constexpr char kLookupDoc[] =
    "lookup(self, text, /, *, normalize=False, all_numbers=False)\n--\n\n"
    "Looks one text up and returns a zorvane.Record.\n\n"
    "The text is judged exactly as Zorvane's window judges it pasted into its\n"
    "number box. With normalize=True, pasted forms are accepted first: blanks,\n"
    "dashes and dots between digits, full-width digits, and +86, 0086 or 86\n"
    "before eleven digits. The place fields of the record are '' unless its\n"
    "status is 'ok'.\n\n"
    "With all_numbers=True, a text rejected as a mobile number is also read as\n"
    "a landline, status 'landline': 0, a known area code and the subscriber\n"
    "number (01012345678), or +86, 0086 or 86 and the code without its 0; block\n"
    "is the national number, the place fields are the code's (a code shared by\n"
    "several cities names them all, joined by '/') and carrier is ''. Or as a\n"
    "service number, status 'service': service_class says which kind\n"
    "('emergency', 'public_service', 'carrier_service', 'national_service',\n"
    "'toll_free') and service_name its well-known name (110: '报警'), if any.\n"
    "normalize then also accepts the pasted forms of these, the area code in\n"
    "parentheses too. Anything else keeps its rejection; mobile answers never\n"
    "change. Raises TypeError when text is not a str.";

constexpr char kLookupManyDoc[] =
    "lookup_many(self, texts, /, *, normalize=False, all_numbers=False)\n--\n\n"
    "Looks up many texts at once and returns their records as columns: a dict\n"
    "of nine lists of str of equal length, keyed 'input', 'status', 'block',\n"
    "'carrier', 'area', 'province', 'city', 'zip' and 'area_code' (the fields of\n"
    "zorvane.Record), ready for pandas.DataFrame. The place columns hold ''\n"
    "unless the status is 'ok'. With all_numbers=True, texts are judged as\n"
    "lookup() judges them so, and two more columns follow: 'service_class' and\n"
    "'service_name'.\n\n"
    "texts is any iterable of str, or a one-dimensional NumPy array (or what\n"
    "NumPy turns into one, such as a pandas Series): integers are looked up as\n"
    "their decimal text, a bytes array as UTF-8. The input column holds the\n"
    "caller's own str objects, or the texts made from an array.\n\n"
    "The GIL is released while the numbers are looked up, so other threads run\n"
    "meanwhile. Raises TypeError for an item that is not a str (naming its\n"
    "index), for a single str, and for an array of another kind.";

// The ImportError this names is raised by ImportPandas, before any text is read.
constexpr char kLookupFrameDoc[] =
    "lookup_frame(self, texts, /, *, normalize=False, all_numbers=False)\n--\n\n"
    "Looks up many texts at once, as lookup_many() does, and returns their\n"
    "records as a pandas.DataFrame with the same columns in the same order,\n"
    "one row per text in the order given. Needs pandas, which it imports;\n"
    "raises ImportError without it.\n\n"
    "Every column but input is a pandas.Categorical, its codes made without a\n"
    "str per row: status, carrier and the place columns (and with all_numbers\n"
    "service_class and service_name) have as categories every status, and\n"
    "every text of the database's places, the same for each call, so that\n"
    "frames of one database concatenate as Categoricals; block has the call's\n"
    "distinct blocks, sorted. The input column holds the caller's objects: the\n"
    "str of an iterable, or a copy of an array (integers stay integers). A\n"
    "pandas Series gives the frame its index.\n\n"
    "texts is what lookup_many() takes, and raises the same errors. The GIL\n"
    "is released while the numbers are looked up.";

constexpr char kCitiesOfAreaCodeDoc[] =
    "cities_of_area_code(self, code, /)\n--\n\n"
    "The cities of an area code, with or without its 0 ('0755', '755'), as a\n"
    "list of zorvane.City in the order of their postal codes; [] for a code\n"
    "the database lacks. Raises TypeError when code is not a str.";

constexpr char kCitiesNamedDoc[] =
    "cities_named(self, name, /)\n--\n\n"
    "Every city whose name, or whose province's name, is name, with or\n"
    "without a suffix such as 市, 省, 地区, 盟 or 自治州 ('深圳' and '深圳市'\n"
    "alike), as a list of zorvane.City by area code, then postal code. An\n"
    "ambiguous name ('吉林', the province and the city) gives every match;\n"
    "an unknown one []. Raises TypeError when name is not a str.";

constexpr char kCitiesOfZipDoc[] =
    "cities_of_zip(self, zip, /)\n--\n\n"
    "The cities of a postal code (a leading zero may be left out), as a list\n"
    "of zorvane.City; [] for an unknown one. Raises TypeError when zip is not\n"
    "a str.";

constexpr char kBlocksOfDoc[] =
    "blocks_of(self, city, /)\n--\n\n"
    "How many number blocks each carrier has in a city: a list of (carrier,\n"
    "count) tuples, most first. city is a zorvane.City, as the cities_*\n"
    "methods give. The carrier is the block's original one. Raises TypeError\n"
    "when city is not a zorvane.City.";

// The path as Python shows file names: bytes that are not UTF-8 escaped as
// os.fsdecode does.
py::str PathStr(const Database& database) {
  // path_ holds the raw bytes that were opened. Decoding with the file system encoding turns
  // undecodable bytes into lone surrogates instead of raising, so os.fsencode gives back the same
  // bytes.
  const std::string& path = database.path();
  PyObject* str =
      PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (str == nullptr) throw py::error_already_set();
  // str is a new reference; reinterpret_steal owns it without another increment.
  return py::reinterpret_steal<py::str>(str);
}

}  // namespace

// Any exception thrown here fails the import of zorvane._zorvane with that Python error.
PYBIND11_MODULE(_zorvane, m) {
  py::options options;
  // pybind11's generated signature lines are switched off, so the hand-written first lines of the
  // docstrings stand alone and Python parses them as __text_signature__.
  options.disable_function_signatures();

  // The interned names and both types must exist before attributes refer to them. Each helper
  // gives false or null with a Python error set, which error_already_set carries out of the
  // import.
  if (!zorvane_python::InternNames() || zorvane_python::RecordType() == nullptr ||
      zorvane_python::CityType() == nullptr) {
    throw py::error_already_set();
  }
  m.doc() = kModuleDoc;
  m.attr("__version__") = std::string(zorvane::Version());
  m.attr("Record") = py::handle(reinterpret_cast<PyObject*>(zorvane_python::RecordType()));
  m.attr("City") = py::handle(reinterpret_cast<PyObject*>(zorvane_python::CityType()));

  // VersionNumber() packs three parts, three decimal digits each. For 1002003: 1002003 / 1000000 =
  // 1, 1002003 / 1000 % 1000 = 2, and 1002003 % 1000 = 3, giving (1, 2, 3).
  m.attr("version_info") =
      py::make_tuple(zorvane::VersionNumber() / 1000000, zorvane::VersionNumber() / 1000 % 1000,
                     zorvane::VersionNumber() % 1000);

  // The errors, each of zorvane.Error and, where one fits, of Python's own.
  const auto new_error = [&m](const char* name, const char* doc, PyObject* bases) {
    // The dotted name makes the class's __module__ 'zorvane'. The new reference is never released,
    // because the static pointers below keep using it; the module attribute takes its own.
    PyObject* type =
        PyErr_NewExceptionWithDoc((std::string("zorvane.") + name).c_str(), doc, bases, nullptr);
    if (type == nullptr) throw py::error_already_set();
    m.attr(name) = py::handle(type);
    return type;
  };
  // These are statics because the translator lambda below captures nothing. It reaches the classes
  // through these names, which outlive this function.
  static PyObject* const error = new_error("Error", kErrorDoc, PyExc_Exception);
  // The bases tuple makes a class a subclass of zorvane.Error and of a built-in error at once. The
  // temporary tuple lives until the new_error call that uses its ptr() returns.
  const auto both = [](PyObject* other) {
    return py::make_tuple(py::handle(error), py::handle(other));
  };
  static PyObject* const no_such_file =
      new_error("NoSuchFileError", kNoSuchFileDoc, both(PyExc_FileNotFoundError).ptr());
  static PyObject* const cannot_read =
      new_error("CannotReadError", kCannotReadDoc, both(PyExc_OSError).ptr());
  // No built-in error fits these two causes, so Error alone is their base.
  static PyObject* const not_a_database = new_error("NotADatabaseError", kNotADatabaseDoc, error);
  static PyObject* const wrong_password = new_error("WrongPasswordError", kWrongPasswordDoc, error);
  // By value: pybind11's translator type takes the exception so.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  py::register_exception_translator([](std::exception_ptr thrown) {
    // Rethrowing lets the catch clauses sort by type. Any other exception falls through to
    // pybind11's own translators.
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const zorvane_python::OpenError& e) {
      using zorvane::OpenErrorCode;
      // Error is the fallback for a code the switch does not list.
      PyObject* type = error;
      switch (e.code()) {
        // Out of memory is raised as Python's own MemoryError, not as a zorvane.Error subclass, as
        // kInitDoc promises.
        case OpenErrorCode::kOutOfMemory:
          type = PyExc_MemoryError;
          break;
        case OpenErrorCode::kNoSuchFile:
          type = no_such_file;
          break;
        case OpenErrorCode::kCannotRead:
          type = cannot_read;
          break;
        case OpenErrorCode::kNotADatabase:
          type = not_a_database;
          break;
        case OpenErrorCode::kWrongPassword:
          type = wrong_password;
          break;
      }
      // e.what() becomes the exception's message.
      PyErr_SetString(type, e.what());
    } catch (const zorvane_python::ClosedError& e) {
      // A call on a closed database raises the base class zorvane.Error itself, not one of its
      // subclasses.
      PyErr_SetString(error, e.what());
    }
  });

  py::class_<Database> database(m, "Database", kDatabaseDoc);
  // The class's __module__ is set to 'zorvane' so that repr, help and pickling name the package
  // and not the extension module.
  database.attr("__module__") = "zorvane";
  database
      .def(py::init([](const py::object& path) {
             // None becomes "", which Database's Open turns into DefaultDatabasePath().
             if (path.is_none()) return std::make_unique<Database>("");
             // os.fsencode raises TypeError for anything that is not str, bytes or os.PathLike.
             // Casting the bytes to std::string keeps them exactly, so a path that is not UTF-8
             // reaches the engine unchanged.
             const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
             return std::make_unique<Database>(encoded.cast<std::string>());
           }),
           py::arg("path") = py::none(), kInitDoc)
      .def("lookup", &Database::Lookup, py::arg("text"), py::pos_only(), py::kw_only(),
           py::arg("normalize") = false, py::arg("all_numbers") = false, kLookupDoc)
      .def("lookup_many", &Database::LookupMany, py::arg("texts"), py::pos_only(), py::kw_only(),
           py::arg("normalize") = false, py::arg("all_numbers") = false, kLookupManyDoc)
      .def("lookup_frame", &Database::LookupFrame, py::arg("texts"), py::pos_only(), py::kw_only(),
           py::arg("normalize") = false, py::arg("all_numbers") = false, kLookupFrameDoc)
      .def("cities_of_area_code", &Database::CitiesOfAreaCode, py::arg("code"), py::pos_only(),
           kCitiesOfAreaCodeDoc)
      .def("cities_named", &Database::CitiesNamed, py::arg("name"), py::pos_only(), kCitiesNamedDoc)
      .def("cities_of_zip", &Database::CitiesOfZip, py::arg("zip"), py::pos_only(), kCitiesOfZipDoc)
      .def("blocks_of", &Database::BlocksOf, py::arg("city"), py::pos_only(), kBlocksOfDoc)
      .def("close", &Database::Close, kCloseDoc)
      .def(
          "__enter__", [](py::object self) { return self; },
          "__enter__(self, /)\n--\n\nThe database itself.")
      .def(
          "__exit__",
          [](Database& self, const py::args&) {
            // Close() leaves each call already running its own hold, so leaving a with-block never
            // frees data that another thread is still reading.
            self.Close();
            // False lets an exception raised inside the with-block propagate instead of being
            // swallowed.
            return false;
          },
          "__exit__(self, *exc_info)\n--\n\nCloses the database.")
      .def_property_readonly(
          "closed", [](const Database& self) { return self.closed(); },
          "True after close() (bool).")
      .def_property_readonly(
          "path", [](const Database& self) { return PathStr(self); },
          "The file that was opened (str).")
      .def_property_readonly(
          "data_version",
          [](const Database& self) { return py::str(std::string(self.db()->data_version())); },
          "The version of the data, such as '2025-02-01' (str).")
      .def_property_readonly(
          "row_count", [](const Database& self) { return self.db()->row_count(); },
          "How many number blocks the database holds (int).")
      .def_property_readonly(
          "notice", [](const Database& self) { return self.db()->notice(); },
          "'' when the answers come from the file's lookup image; otherwise why\n"
          "the table was read instead (str).")
      .def_property_readonly(
          "area_codes_notice", [](const Database& self) { return self.db()->area_codes_notice(); },
          "'' when the area codes come from the file's own table; otherwise why\n"
          "they were derived from the blocks instead (str).")
      .def(
          "__repr__",
          [](const Database& self) {
            // repr of the decoded path adds quotes and escapes, so an odd path prints as a Python
            // literal.
            const std::string path = py::repr(PathStr(self)).cast<std::string>();
            // A closed database has no data: db() would throw ClosedError, so only the path is
            // shown.
            if (self.closed()) return "<zorvane.Database " + path + ", closed>";
            return "<zorvane.Database " + path + ", data_version " +
                   std::string(self.db()->data_version()) + ", " +
                   std::to_string(self.db()->row_count()) + " rows>";
          },
          "__repr__(self, /)\n--\n\nThe path, the data version and the row count.");
}
