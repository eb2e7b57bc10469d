/*
 * Keeps bytes in an unnamed file, made at the first Append and read back in order: written_ is the
 * file's end and taken_ is where Take resumes. Each appended byte is charged to the shared budget
 * until the spool is destroyed, even once taken.
 */
#include "serve/spool.h"

#include <utility>

namespace serve {

Spool::~Spool() { budget_->used.fetch_sub(written_, std::memory_order_relaxed); }

bool Spool::Append(std::string_view bytes, std::string* error) {
  // The bytes are reserved before the check so that concurrent sessions count each other's. For
  // example, with limit 1000 and 900 used, 200 bytes give before 900; 1100 is past the limit, so
  // the 200 are given back.
  const std::uint64_t before = budget_->used.fetch_add(bytes.size(), std::memory_order_relaxed);
  if (before + bytes.size() > budget_->limit) {
    budget_->used.fetch_sub(bytes.size(), std::memory_order_relaxed);
    *error = "the answers waiting for their clients would pass --max-spool (" +
             std::to_string(budget_->limit) + " bytes)";
    return false;
  }
  os::Error os_error;
  if (!file_.is_open()) {
    file_ = os::File::OpenTemporary(folder_, &os_error);
    if (!file_.is_open()) {
      budget_->used.fetch_sub(bytes.size(), std::memory_order_relaxed);
      *error = "cannot make a spool file in " + folder_.string() + ": " + os_error.text;
      return false;
    }
  }
  // Take moves the file position, so each write first seeks back to the end.
  if (!file_.Seek(written_) || !file_.Write(bytes, &os_error)) {
    budget_->used.fetch_sub(bytes.size(), std::memory_order_relaxed);
    *error = "cannot write the spool file: " + os_error.text;
    return false;
  }
  written_ += bytes.size();
  return true;
}

bool Spool::Take(std::size_t max, OutBuffer* out, std::string* error) {
  std::uint64_t left = std::min<std::uint64_t>(max, pending());
  if (left == 0) return true;
  if (!file_.Seek(taken_)) {
    *error = "cannot read the spool file";
    return false;
  }
  // A read may bring fewer bytes than were asked for, and only those are committed. A read of zero
  // bytes means the file is shorter than written_ says.
  while (left != 0) {
    const auto n = static_cast<std::size_t>(left);
    char* at = out->Reserve(n);
    std::size_t got = 0;
    os::Error os_error;
    if (!file_.Read(at, n, &got, &os_error) || got == 0) {
      *error = "cannot read the spool file: " + (got == 0 ? "it ended early" : os_error.text);
      return false;
    }
    out->Commit(at + got);
    taken_ += got;
    left -= got;
  }
  return true;
}

}  // namespace serve
