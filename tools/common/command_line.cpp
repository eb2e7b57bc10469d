#include "tools/common/command_line.h"

// The whole of CLI11: the App needs its formatter and config reader even unused.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <set>

namespace tools {

struct CommandLine::Parser {
  CLI::App app;
  std::set<std::string> values;  // the options that take a value, "--name"
  std::vector<std::string> rest;
};

namespace {

std::string Dashed(std::string_view name) {
  std::string option = "--";
  option += name;
  return option;
}

// CLI11 names the option at the start of its message; the tools say it
// their way. A message of any other form is passed on as it stands.
std::string InOurWords(const CLI::ArgumentMismatch& error) {
  const std::string_view message = error.what();
  constexpr std::string_view kFlagValue = " was given a disallowed flag override";
  if (message.ends_with(kFlagValue)) {
    std::string_view name = message.substr(0, message.size() - kFlagValue.size());
    return Dashed(name.substr(name.find_first_not_of('-'))) + " takes no value";
  }
  const std::size_t colon = message.find(": ");
  if (message.ends_with(" missing") && colon != std::string_view::npos) {
    return std::string(message.substr(0, colon)) + " needs a value";
  }
  return std::string(message);
}

}  // namespace

CommandLine::CommandLine() : parser_(std::make_unique<Parser>()) {
  CLI::App& app = parser_->app;
  // Each tool prints its own help text and judges what it was not told of.
  app.set_help_flag();
  app.allow_extras();
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CommandLine::~CommandLine() = default;

void CommandLine::AddValue(std::string_view name) {
  parser_->app.add_option(Dashed(name))->expected(1);
  parser_->values.insert(Dashed(name));
}

void CommandLine::AddFlag(std::string_view name) {
  // Without this, --flag=no would be taken as the flag's own value.
  parser_->app.add_flag(Dashed(name))->disable_flag_override();
}

std::optional<std::string> CommandLine::Parse(std::span<const std::string_view> args) {
  // CLI11 takes the arguments last first. It reads "--name=" as "--name"
  // and takes the next argument as the value; here it is the empty value it
  // says it is.
  std::vector<std::string> reversed;
  bool options_done = false;
  for (std::string_view arg : args) {
    options_done = options_done || arg == "--";
    if (!options_done && arg.ends_with('=') &&
        parser_->values.contains(std::string(arg.substr(0, arg.size() - 1)))) {
      reversed.emplace_back(arg.substr(0, arg.size() - 1));
      reversed.emplace_back();
    } else {
      reversed.emplace_back(arg);
    }
  }
  std::reverse(reversed.begin(), reversed.end());
  try {
    parser_->app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& error) {
    return InOurWords(error);
  } catch (const CLI::ParseError& error) {
    return std::string(error.what());
  }
  parser_->rest = parser_->app.remaining();
  return std::nullopt;
}

std::optional<std::string> CommandLine::Parse(int argc, const char* const* argv) {
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  return Parse(args);
}

std::size_t CommandLine::Count(std::string_view name) const {
  return parser_->app.count(Dashed(name));
}

std::vector<std::string> CommandLine::Values(std::string_view name) const {
  return parser_->app.get_option(Dashed(name))->results();
}

std::string CommandLine::Last(std::string_view name, std::string_view fallback) const {
  const std::vector<std::string> values = Values(name);
  return values.empty() ? std::string(fallback) : values.back();
}

const std::vector<std::string>& CommandLine::rest() const { return parser_->rest; }

Operands OperandsOf(const CommandLine& line) {
  Operands result;
  bool options_done = false;
  for (const std::string& arg : line.rest()) {
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg.starts_with("--")) {
      if (!result.error) result.error = "unknown option " + arg.substr(0, arg.find('='));
    } else {
      result.operands.push_back(arg);
    }
  }
  return result;
}

}  // namespace tools
