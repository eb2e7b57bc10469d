// The command lines of the tools, split by CLI11. Each tool keeps its own
// --help text and its own way of reporting a usage error; this names what
// was wrong in the words all of them use.
//
//   tools::CommandLine line;
//   line.AddValue("db");
//   line.AddFlag("quiet");
//   if (std::optional<std::string> error = line.Parse(args)) ...  // "--db needs a value"
//   std::string db = line.Last("db", fallback);
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class CommandLine {
 public:
  CommandLine();
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // --NAME, which takes one value each time it is given: "--name VALUE" or
  // "--name=VALUE". It may be given again; the tool decides what that means.
  void AddValue(std::string_view name);
  // --NAME, which takes none.
  void AddFlag(std::string_view name);

  // Splits the arguments (without the program's name). Returns nothing, or
  // what is wrong: "--out needs a value", "--table takes no value".
  std::optional<std::string> Parse(std::span<const std::string_view> args);
  std::optional<std::string> Parse(int argc, const char* const* argv);

  // How often --NAME was given, and the values it was given, in order.
  std::size_t Count(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  // The value --NAME was given last, else `fallback`.
  std::string Last(std::string_view name, std::string_view fallback = {}) const;

  // What no declared option took, in order: operands, options that were not
  // declared ("--bogus", "-x"), and a "--" with all that came after it.
  const std::vector<std::string>& rest() const;

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

// The rest of a command line whose "--" ends the options: the operands, or
// "unknown option --NAME" for the first undeclared option before the "--".
struct Operands {
  std::vector<std::string> operands;
  std::optional<std::string> error;
};
Operands OperandsOf(const CommandLine& line);

}  // namespace tools
