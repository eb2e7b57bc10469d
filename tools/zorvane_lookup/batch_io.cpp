#include "tools/zorvane_lookup/batch_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace batch {

// ---- Output ----

Output::Output(os::File file, std::size_t capacity)
    : file_(std::move(file)), buffer_(new char[capacity]), capacity_(capacity) {}

void Output::BeginPiece(Turns* turns, std::uint64_t ticket) {
  turns_ = turns;
  ticket_ = ticket;
  in_turn_ = false;
}

bool Output::EndPiece() {
  // The turn passes even without records, or the next piece would wait.
  const bool written = AwaitTurn() && Flush();
  if (written) turns_->Pass();
  turns_ = nullptr;
  return written;
}

bool Output::AwaitTurn() {
  if (turns_ == nullptr || in_turn_) return true;
  in_turn_ = turns_->Await(ticket_);
  if (!in_turn_) broken_ = true;
  return in_turn_;
}

char* Output::ReserveSlow(std::size_t n) {
  if (!Flush()) return nullptr;
  if (capacity_ < n + zorvane::kSlack) {
    // One record larger than the whole buffer (a very long input line).
    capacity_ = n + zorvane::kSlack;
    buffer_.reset(new char[capacity_]);
  }
  return buffer_.get();
}

bool Output::Append(std::string_view text) {
  char* out = Reserve(text.size());
  if (out == nullptr) return false;
  std::memcpy(out, text.data(), text.size());
  Commit(out + text.size());
  return true;
}

bool Output::Flush() {
  if (broken_) return false;
  if (used_ == 0) return true;
  if (!AwaitTurn()) return false;
  std::size_t written = 0;
  os::Error failure;
  if (!file_.Write(std::string_view(buffer_.get(), used_), &failure, &written)) {
    error_ = failure.text;
    broken_ = true;
    // Cut off what this flush wrote, so a regular file ends with a whole
    // record; a pipe or terminal cannot be taken back (nor, when closed,
    // read any more).
    if (written > 0) {
      const std::optional<std::uint64_t> at = file_.Position();
      if (at && *at >= written && file_.Truncate(*at - written)) (void)file_.Seek(*at - written);
    }
    used_ = 0;
    return false;
  }
  used_ = 0;
  return true;
}

// ---- Input ----

Input::Input(std::string name, os::File file, std::int64_t size, bool skip_bom)
    : name_(std::move(name)), file_(std::move(file)), size_(size), lines_(skip_bom) {}

bool Input::Read(char* buffer, std::size_t capacity, std::size_t* got) {
  os::Error failure;
  if (!file_.Read(buffer, capacity, got, &failure)) {
    error_ = failure.text;
    return false;
  }
  consumed_ += static_cast<std::int64_t>(*got);
  eof_ = *got == 0;
  return true;
}

bool Input::Next(char* buffer, std::size_t capacity, std::string_view* piece) {
  using zorvane::LineSplitter;
  // Bytes are read after room for the line held over from before, which goes
  // in front of the lines they complete: a piece is one span of the buffer.
  char* const read_at = buffer + LineSplitter::kMaxHeld;
  for (;;) {
    if (eof_) {
      if (finished_) return false;
      finished_ = true;
      const std::string_view last = lines_.Finish();
      if (last.empty()) return false;
      std::memcpy(buffer, last.data(), last.size());
      *piece = std::string_view(buffer, last.size());
      return true;
    }
    std::size_t got = 0;
    if (!Read(read_at, capacity - LineSplitter::kMaxHeld, &got)) return false;
    const LineSplitter::Lines lines = lines_.Feed(std::string_view(read_at, got));
    if (lines.held.empty() && lines.run.empty()) continue;
    char* const run = read_at + (lines.run.empty() ? 0 : lines.run.data() - read_at);
    char* const start = run - lines.held.size();
    // A view of nothing may have no address, which memcpy must not be given.
    if (!lines.held.empty()) std::memcpy(start, lines.held.data(), lines.held.size());
    *piece = std::string_view(start, lines.held.size() + lines.run.size());
    return true;
  }
}

std::unique_ptr<Input> Input::Open(const std::string& name, bool skip_bom, std::string* error) {
  const bool standard = name == "-";
  const std::string shown = standard ? "standard input" : name;
  os::Error failure;
  os::File file = standard
                      ? os::File::Borrow(os::File::Standard::kInput)
                      : os::File::OpenPath(os::PathFromUtf8(name), os::File::Open::kRead, &failure);
  if (!file.is_open()) {
    *error = "cannot read " + shown + ": " + failure.text;
    return nullptr;
  }
  const std::optional<os::FileInfo> info = file.Info(&failure);
  if (!info || info->kind == os::FileKind::kFolder) {
    *error = "cannot read " + shown + ": " + (info ? std::strerror(EISDIR) : failure.text);
    return nullptr;
  }
  std::int64_t known_size = -1;
  if (info->kind == os::FileKind::kRegular) {
    // Standard input may have been read from already: count from where it stands.
    const std::optional<std::uint64_t> start =
        standard ? file.Position() : std::optional<std::uint64_t>(0);
    if (start && *start <= info->size) known_size = static_cast<std::int64_t>(info->size - *start);
    file.AdviseSequential();
  }
  return std::unique_ptr<Input>(new Input(shown, std::move(file), known_size, skip_bom));
}

}  // namespace batch
