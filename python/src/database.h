// zorvane.Database: an open database and the str objects of its texts. It
// holds the engine's LocationData, as the C API does: lookup_frame codes its
// rows by the place ids, which the public Record does not carry.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/location_data.h"
#include "python/src/frame.h"
#include "python/src/str_cache.h"
#include "zorvane/database.h"

namespace zorvane_python {

// A database that cannot be opened; zorvane.Error in Python, of the
// subclass of its code.
class OpenError : public std::runtime_error {
 public:
  OpenError(zorvane::OpenErrorCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  zorvane::OpenErrorCode code() const { return code_; }

 private:
  zorvane::OpenErrorCode code_;
};

// A call on a closed database; zorvane.Error in Python.
class ClosedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database {
 public:
  // `path` as the file system has it; empty: zorvane::DefaultDatabasePath().
  explicit Database(const std::string& path);

  // A zorvane.Record; TypeError when `text` is not a str.
  pybind11::object Lookup(pybind11::handle text, bool normalize, bool all_numbers);
  // See LookupColumns.
  pybind11::dict LookupMany(pybind11::handle texts, bool normalize, bool all_numbers);
  // See LookupFrame.
  pybind11::object LookupFrame(pybind11::handle texts, bool normalize, bool all_numbers);

  // Lists of zorvane.City; TypeError when the argument is not a str.
  pybind11::list CitiesOfAreaCode(pybind11::handle code);
  pybind11::list CitiesNamed(pybind11::handle name);
  pybind11::list CitiesOfZip(pybind11::handle zip);
  // (carrier, count) tuples, most first; TypeError unless `city` is a
  // zorvane.City.
  pybind11::list BlocksOf(pybind11::handle city);

  // The open database, kept while the caller holds the pointer; ClosedError
  // after Close(). Holding the GIL is not enough: any allocation of a Python
  // object may run Python code (a collection's finalizers, or another thread
  // let in by them) that closes it.
  std::shared_ptr<const zorvane::LocationData> db() const { return Held(); }
  // The file that was opened; after Close() too.
  const std::string& path() const { return path_; }
  bool closed() const { return db_ == nullptr; }
  // Lets the database go; a call that runs meanwhile keeps it until that
  // call returns. Closing twice does nothing.
  void Close() { db_.reset(); }

 private:
  // The database for a call, which keeps it while the call runs.
  std::shared_ptr<const zorvane::LocationData> Held() const;

  std::shared_ptr<const zorvane::LocationData> db_;
  std::string path_;
  StrCache cache_;  // keyed by where the texts of db_ lie
  // lookup_frame's categories, made by its first call.
  std::optional<FrameCategories> frame_categories_;
};

}  // namespace zorvane_python
