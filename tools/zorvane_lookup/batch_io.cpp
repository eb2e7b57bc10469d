#include "tools/zorvane_lookup/batch_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace batch {
namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

// ---- Output ----

Output::Output(int fd, std::size_t capacity)
    : fd_(fd), buffer_(new char[capacity]), capacity_(capacity) {}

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
  const char* data = buffer_.get();
  std::size_t left = used_;
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? std::strerror(errno) : "nothing could be written";
      broken_ = true;
      // Cut off what this flush wrote, so a regular file ends with a whole
      // record; a pipe or terminal cannot be taken back (nor, when closed,
      // read any more).
      const auto written = static_cast<off_t>(used_ - left);
      if (written > 0) {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (at >= written && ::ftruncate(fd_, at - written) == 0) {
          (void)::lseek(fd_, at - written, SEEK_SET);
        }
      }
      used_ = 0;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  used_ = 0;
  return true;
}

// ---- Input ----

Input::Input(std::string name, int fd, bool owned, std::int64_t size, bool skip_bom)
    : name_(std::move(name)), fd_(fd), owned_(owned), size_(size), lines_(skip_bom) {}

Input::~Input() {
  if (owned_) ::close(fd_);
}

bool Input::Read(char* buffer, std::size_t capacity, std::size_t* got) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, capacity);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = Reason(errno);
      return false;
    }
    consumed_ += n;
    eof_ = n == 0;
    *got = static_cast<std::size_t>(n);
    return true;
  }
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
    std::memcpy(start, lines.held.data(), lines.held.size());
    *piece = std::string_view(start, lines.held.size() + lines.run.size());
    return true;
  }
}

std::unique_ptr<Input> Input::Open(const std::string& name, bool skip_bom, std::string* error) {
  const bool standard = name == "-";
  const std::string shown = standard ? "standard input" : name;
  int fd = STDIN_FILENO;
  if (!standard) {
    do {
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = "cannot read " + shown + ": " + Reason(errno);
      return nullptr;
    }
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    *error = "cannot read " + shown + ": " + Reason(S_ISDIR(st.st_mode) ? EISDIR : errno);
    if (!standard) ::close(fd);
    return nullptr;
  }
  std::int64_t known_size = -1;
  if (S_ISREG(st.st_mode)) {
    // Standard input may have been read from already: count from where it stands.
    const off_t start = standard ? ::lseek(fd, 0, SEEK_CUR) : 0;
    if (start >= 0 && start <= st.st_size) known_size = st.st_size - start;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return std::unique_ptr<Input>(new Input(shown, fd, !standard, known_size, skip_bom));
}

}  // namespace batch
