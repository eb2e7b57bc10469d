#include "tools/zorvane_lookup/batch_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace batch {

// ---- Output ----

Output::Output(int fd, std::size_t capacity)
    : fd_(fd), buffer_(new char[capacity]), capacity_(capacity) {}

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
  if (failed()) return false;
  const char* data = buffer_.get();
  std::size_t left = used_;
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? std::strerror(errno) : "nothing could be written";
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

namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

Input::Input(std::string name, int fd, bool owned, std::int64_t size)
    : name_(std::move(name)), fd_(fd), owned_(owned), size_(size), buffer_(new char[kBuffer]) {}

Input::~Input() {
  if (owned_) ::close(fd_);
}

bool Input::Fill() {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get() + filled_, kBuffer - filled_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = Reason(errno);
      return false;
    }
    if (n == 0) eof_ = true;
    filled_ += static_cast<std::size_t>(n);
    consumed_ += n;
    return true;
  }
}

bool Input::SkipRestOfLine() {
  for (;;) {
    if (const void* nl = std::memchr(buffer_.get() + start_, '\n', filled_ - start_)) {
      start_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.get());
      skipping_ = false;
      return true;
    }
    start_ = filled_ = 0;
    if (eof_) {
      skipping_ = false;
      return true;
    }
    if (!Fill()) return false;
  }
}

bool Input::Next(std::string_view* piece) {
  // What followed the last newline of the previous piece holds no newline;
  // what follows a cut line may hold many.
  const bool after_cut = skipping_;
  if (skipping_) {
    // The newline that ends the cut line was handed out with its first part.
    if (!SkipRestOfLine()) return false;
    if (start_ < filled_) ++start_;
  }
  std::memmove(buffer_.get(), buffer_.get() + start_, filled_ - start_);
  filled_ -= start_;
  start_ = 0;
  std::size_t scanned = after_cut ? 0 : filled_;  // bytes known to hold no newline
  for (;;) {
    if (const void* nl = ::memrchr(buffer_.get() + scanned, '\n', filled_ - scanned)) {
      return Hand(static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.get()) + 1,
                  piece);
    }
    scanned = filled_;
    if (filled_ > kMaxLineBytes) {
      // One line, longer than any the batch keeps: hand out its start,
      // ended by a newline in place of its next byte, and read past the rest.
      buffer_[kMaxLineBytes] = '\n';
      skipping_ = true;
      *piece = std::string_view(buffer_.get(), kMaxLineBytes + 1);
      start_ = kMaxLineBytes + 1;
      return true;
    }
    if (eof_) return filled_ > 0 && Hand(filled_, piece);
    if (!Fill()) return false;
  }
}

bool Input::Hand(std::size_t end, std::string_view* piece) {
  *piece = std::string_view(buffer_.get(), end);
  start_ = end;
  return true;
}

std::unique_ptr<Input> Input::Open(const std::string& name, std::string* error) {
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
  return std::unique_ptr<Input>(new Input(shown, fd, !standard, known_size));
}

}  // namespace batch
