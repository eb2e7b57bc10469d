/*
 * Runs the batch on two workers, each with its own input buffer, Output and LineProcessor. Take
 * gives a worker the next piece and its ticket under the mutex. The worker turns the piece into
 * records, and EndPiece writes them in that ticket's turn. Done reports progress after each piece,
 * and WriteFailed stops both the reading and the turns, so the other worker ends too.
 */
#include "tools/zorvane_lookup/batch_relay.h"

#include <system_error>
#include <thread>

namespace batch {

struct Relay::Worker {
  Worker(const os::File& output, const zorvane::LookupImage& image,
         const zorvane::RecordFormat& format, const LineOptions& options)
      : input(new char[kPieceBytes]),
        out(os::File::Borrow(output.native_handle())),
        lines(image, format, options, &out) {}

  std::unique_ptr<char[]> input;
  Output out;
  LineProcessor lines;
};

Relay::Relay(std::vector<std::unique_ptr<Input>> inputs, os::File output,
             const zorvane::LookupImage& image, const zorvane::RecordFormat& format,
             const LineOptions& options)
    : image_(image),
      format_(format),
      options_(options),
      output_(std::move(output)),
      inputs_(std::move(inputs)) {}

Relay::~Relay() = default;

const LineProcessor& Relay::counts() const { return workers_.front()->lines; }

bool Relay::Run(const Progress& progress) {
  progress_ = &progress;
  for (int i = 0; i < 2; ++i) {
    // Both workers are built even if the second thread cannot start, so the merge below always
    // finds two.
    workers_.push_back(std::make_unique<Worker>(output_, image_, format_, options_));
  }
  Output& first = workers_.front()->out;
  // Goes out before any BeginPiece, so Flush waits for no turn here.
  if (!first.Append(preamble_) || !first.Append(format_.header()) || !first.Flush()) {
    write_error_ = first.error();
    return false;
  }
  std::thread helper;
  try {
    helper = std::thread(&Relay::Work, this, workers_.back().get());
  } catch (const std::system_error&) {
    // No second thread: the first does all the work, only without overlap.
  }
  Work(workers_.front().get());
  if (helper.joinable()) helper.join();
  workers_.front()->lines.AddCounts(workers_.back()->lines);
  return read_error_.empty() && write_error_.empty();
}

void Relay::Work(Worker* worker) {
  std::string_view piece;
  std::uint64_t ticket = 0;
  while (Take(worker->input.get(), &piece, &ticket)) {
    // Taken before the piece, so Done is told only this piece's records.
    const std::uint64_t before = worker->lines.records();
    worker->out.BeginPiece(&turns_, ticket);
    if (!worker->lines.Process(piece) || !worker->out.EndPiece()) {
      WriteFailed(worker->out.error());
      return;
    }
    Done(worker->lines.records() - before);
  }
}

bool Relay::Take(char* buffer, std::string_view* piece, std::uint64_t* ticket) {
  const std::lock_guard lock(mutex_);
  // WriteFailed also sets stopped_, so a failed write ends the reading as well.
  while (!stopped_ && current_ < inputs_.size()) {
    Input& input = *inputs_[current_];
    if (input.Next(buffer, kPieceBytes, piece)) {
      *ticket = next_ticket_++;
      return true;
    }
    if (!input.error().empty()) {
      // The pieces taken before are still written, in their turns.
      read_error_ = "cannot read " + input.name() + ": " + input.error();
      stopped_ = true;
      return false;
    }
    bytes_before_ += input.consumed();
    ++current_;
  }
  return false;
}

void Relay::Done(std::uint64_t records) {
  const std::lock_guard lock(mutex_);
  records_ += records;
  // After the last input, current_ equals the input count and bytes_before_ already holds every
  // byte.
  const std::int64_t read = current_ < inputs_.size() ? inputs_[current_]->consumed() : 0;
  (*progress_)(records_, bytes_before_ + read);
}

void Relay::WriteFailed(const std::string& error) {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  // Only the thread whose write failed knows why; the other one only saw the
  // turns stop.
  if (!error.empty() && write_error_.empty()) write_error_ = error;
  // Wakes a worker waiting in AwaitTurn, so its EndPiece returns false and it ends.
  turns_.Stop();
}

}  // namespace batch
