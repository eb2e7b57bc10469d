// Turns in ticket order among threads: the batch numbers its pieces of input
// as they are read, and each piece's records are written in that piece's
// turn, so the output keeps input order whichever thread looked a piece up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace batch {

class Turns {
 public:
  // Waits until every ticket before this one has passed. False once
  // stopped, at once or while waiting.
  bool Await(std::uint64_t ticket);
  // Ends the turn of the ticket that holds it; the next one may go.
  void Pass();
  // Ends every turn to come: waiting and later Await calls return false.
  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t current_ = 0;  // the ticket whose turn it is
  bool stopped_ = false;
};

}  // namespace batch
