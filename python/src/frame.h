// Database.lookup_frame: lookup_many's records as a pandas DataFrame whose
// status, block, carrier and place columns are Categoricals, their codes
// filled here in NumPy arrays (one to four bytes a row each), so that no
// str is made per row and the frame takes no copy of them.
//
// The categories of the status and place columns are the statuses and the
// texts of the database's whole place table, the same for every call: the
// frames of one database then concatenate as Categoricals (Dask's
// partitions, say). The block column's are the distinct blocks of the call.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/location_data.h"
#include "python/src/str_cache.h"
#include "zorvane/database.h"

namespace zorvane_python {

// pandas; ImportError saying lookup_frame needs it when it cannot be
// imported.
pybind11::module_ ImportPandas();

// The columns that follow from a record's place, in kColumns' order:
// carrier, area, province, city, zip, area_code, service_class and
// service_name (the last two only with all_numbers).
inline constexpr std::size_t kPlaceColumns = 8;

// The categories of the status and place columns, and each place's code in
// each place column. Made once per Database, with the GIL held.
class FrameCategories {
 public:
  struct Column {
    pybind11::object dtype;  // a pandas.CategoricalDtype
    std::size_t width = 1;   // bytes of a code
    std::vector<std::int32_t> code_of_place;
  };

  FrameCategories(const zorvane::LocationData& db, StrCache& cache,
                  const pybind11::module_& pandas);

  const Column& status() const { return status_; }
  const Column& place(std::size_t column) const { return places_[column]; }

 private:
  Column status_;
  std::array<Column, kPlaceColumns> places_;
};

// The frame of `texts` (what lookup_many takes). Its input column holds
// the caller's objects (for an array, a copy of it); a pandas Series gives
// the frame its index. The lookups run without the GIL.
pybind11::object LookupFrame(const zorvane::LocationData& db, const FrameCategories& categories,
                             const pybind11::module_& pandas, pybind11::handle texts,
                             const zorvane::LookupOptions& options);

}  // namespace zorvane_python
