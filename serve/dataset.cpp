#include "serve/dataset.h"

namespace serve {

std::shared_ptr<const Dataset> LoadDataset(const std::string& path, std::string* error) {
  zorvane::OpenError why;
  std::unique_ptr<zorvane::LocationData> database = zorvane::LocationData::Open(path, &why);
  if (!database) {
    *error = std::move(why.message);
    return nullptr;
  }
  // A file that opens but answers nothing (a table emptied by mistake)
  // would turn every answer into not_found: the old data is better.
  if (database->row_count() == 0) {
    *error = "the database " + database->path() + " has no rows";
    return nullptr;
  }
  auto data = std::make_shared<Dataset>();
  const zorvane::LookupImage& image = database->image();
  for (const zorvane::Format f :
       {zorvane::Format::kTsv, zorvane::Format::kCsv, zorvane::Format::kJsonl}) {
    const auto i = static_cast<std::size_t>(f);
    data->formats[i] = std::make_unique<zorvane::RecordFormat>(f, image);
    data->all_numbers_formats[i] = std::make_unique<zorvane::RecordFormat>(f, *database, true);
  }
  data->database = std::move(database);
  data->loaded_at = std::chrono::system_clock::now();
  return data;
}

}  // namespace serve
