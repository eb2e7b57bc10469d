// How every reader treats the database file it opens: as delivered data that
// may be damaged or made to harm. The window's data-access layer and the
// library open it alike, so that no file harms one and not the other.
#pragma once

#include <cstddef>
#include <string_view>

struct sqlite3;

namespace core {

// The largest file a reader reads: the number space holds at most a million
// blocks, and the shipped table of half a million takes a few megabytes. A
// larger file is no location database, and is not read into memory.
inline constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

// Sets up a freshly opened handle for delivered data: its schema may not
// call functions with side effects, statements may not attach other files,
// no value or statement grows without bound, and every statement's work is
// counted against the budget of the current read.
void GuardDeliveredData(sqlite3* db);

// A result held whole in memory (the window's record set reads the window's
// statement so) is refused past this many bytes of values (HeldBytes).
inline constexpr std::size_t kMaxResultBytes = std::size_t{256} << 20;
inline constexpr std::string_view kResultTooLargeReason = "the result is too large";

// A file can be made so that a statement never ends (a view over an endless
// recursive query); such a read stops with an error instead of hanging the
// program. A fresh budget for the read that starts now, on this thread: a
// connection and its results belong to one thread.
void NewReadBudget();
// Whether the last step on the handle failed for the budget it spent.
bool OverBudget(sqlite3* db);
inline constexpr std::string_view kOverBudgetReason = "the statement took more work than allowed";

}  // namespace core
