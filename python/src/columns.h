// lookup_many's work after its texts are collected: the lookups, without the
// GIL, a chunk at a time, into a compact form (eight bytes a text: the
// number of its distinct row and its block's code), then the columns, with
// it, in which equal texts are one str object.
#pragma once

#include <pybind11/pybind11.h>

#include "core/location_data.h"
#include "python/src/str_cache.h"
#include "python/src/texts.h"
#include "zorvane/database.h"

namespace zorvane_python {

// A dict of equal-length lists, keyed by the names in kColumns: the first
// kTupleFields of them, all with options.all_numbers. The input column is
// `texts` itself (CollectTexts'); an item that is not a str raises
// TypeError naming its index.
pybind11::dict LookupColumns(const zorvane::LocationData& db, StrCache& cache, pybind11::list texts,
                             const zorvane::LookupOptions& options);

}  // namespace zorvane_python
