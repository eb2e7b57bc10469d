/*
 * Adapts the library's record writer to a loaded dataset. The constructor takes the dataset's
 * record format and passes the database only when all_numbers is on.
 */
#include "serve/record_writer.h"

namespace serve {

RecordWriter::RecordWriter(const Dataset& data, zorvane::Format format,
                           zorvane::LookupOptions options)
    : format_(data.format(format, options.all_numbers)),
      writer_(data.database->image(), format_,
              {.normalize = options.normalize,
               .all_numbers = options.all_numbers ? data.database.get() : nullptr}) {}

std::array<std::uint64_t, zorvane::kAllStatusCount> RecordWriter::counts() const {
  std::array<std::uint64_t, zorvane::kAllStatusCount> counts{};
  // Each index below kAllStatusCount is read as a zorvane::Status, so the array is indexed by
  // status.
  for (std::size_t s = 0; s < counts.size(); ++s) {
    counts[s] = writer_.count(static_cast<zorvane::Status>(s));
  }
  return counts;
}

}  // namespace serve
