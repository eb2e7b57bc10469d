// The data the service answers from: one open database with the record
// pieces of the three formats (and of their all-numbers forms, with the class
// and name fields), and the slot that holds the data in force.
//
// A reload builds a new Dataset beside the old one and swaps the slot's
// pointer; each request takes its own copy of the pointer when it starts, so
// it finishes on the data it started with, and the old data goes when the
// last such request is done.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "core/location_data.h"
#include "core/records.h"

namespace serve {

struct Dataset {
  std::unique_ptr<const zorvane::LocationData> database;
  // By zorvane::Format: tsv, csv, jsonl; the mobile records, then those of
  // all numbers.
  std::array<std::unique_ptr<const zorvane::RecordFormat>, 3> formats;
  std::array<std::unique_ptr<const zorvane::RecordFormat>, 3> all_numbers_formats;
  std::chrono::system_clock::time_point loaded_at;

  const zorvane::RecordFormat& format(zorvane::Format f, bool all_numbers = false) const {
    return *(all_numbers ? all_numbers_formats : formats)[static_cast<std::size_t>(f)];
  }
};

// Opens the database and checks it as zorvane::Database::Open does (the
// password, the lookup image's checksum and structure, or the table when
// the image is missing or stale), and refuses one without rows. Returns
// null with a one-line reason on failure.
std::shared_ptr<const Dataset> LoadDataset(const std::string& path, std::string* error);

class DataSlot {
 public:
  // The data in force, or null while none is loaded.
  std::shared_ptr<const Dataset> Get() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }
  void Set(std::shared_ptr<const Dataset> data) {
    // The old data is released outside the lock: freeing it takes a while.
    std::shared_ptr<const Dataset> old;
    const std::lock_guard<std::mutex> lock(mutex_);
    old.swap(data_);
    data_ = std::move(data);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Dataset> data_;
};

}  // namespace serve
