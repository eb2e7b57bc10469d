/*
 * Await blocks until current_ equals its ticket or Stop is called; Pass and Stop change state
 * under the mutex, then wake every waiter.
 */
#include "tools/zorvane_lookup/batch_turns.h"

namespace batch {

bool Turns::Await(std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return current_ == ticket || stopped_; });
  return !stopped_;
}

void Turns::Pass() {
  {
    const std::lock_guard lock(mutex_);
    ++current_;
  }
  changed_.notify_all();
}

void Turns::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace batch
