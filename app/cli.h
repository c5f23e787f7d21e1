#pragma once
// The rules every `kestrava` command line follows, on top of CLI11: `--opt=value` and `--opt value`,
// `--` ends the options, a value that looks like an option is refused, an unknown option gets the
// closest known one, and `--verbose` lets FFmpeg's own log lines through.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::app::cli {

// Exit statuses of every command.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kBadUsage = 2;  // a bad command line or bad input, found before any work
inline constexpr int kInterrupted = 130;

// A bad command line; what() is the message, printed after "kestrava CMD: ".
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command's options, for parsing and for what is generated from them (completion, help checks).
using ParserFactory = std::unique_ptr<CLI::App> (*)();
bool register_parser(const char* command, ParserFactory factory);
// The registered parser of `command`, or nullptr.
ParserFactory parser_of(const std::string& command);

// A fresh parser that takes `--verbose` and the command's positional words into `positional`.
std::unique_ptr<CLI::App> new_parser(const std::string& command, std::vector<std::string>* positional);

// An option that may be given again and again, one value each time (`--name A --name B`).
CLI::Option* add_list(CLI::App& app, const std::string& name, std::vector<std::string>& values);

// Parses `args` (after the command's name) with the shared rules; throws UsageError.
void parse(CLI::App& app, const std::vector<std::string>& args);

// The options `app` parsed, each once in its long form with its last value apart ("--seed", "3"):
// for commands whose own reader takes only that form.
std::vector<std::string> canonical_args(const CLI::App& app);

// Every option name of `app`, dashes included ("--song", "-o"); `with_value`: only those taking one.
std::vector<std::string> option_names(const CLI::App& app, bool with_value = false);

// The one of `candidates` closest to `word` when it is close enough to be a slip, else "".
std::string closest(const std::string& word, const std::vector<std::string>& candidates);

// `text` as a whole number from `lo` to `hi`: digits with an optional '-', nothing around them, no
// overflow; nullopt for anything else.
std::optional<int> whole_number_in(std::string_view text, int lo, int hi);
// `OPTION: "TEXT" is not a whole number from LO to HI`, the words of a refused whole number.
std::string not_a_whole_number(const std::string& option, const std::string& text, int lo, int hi);
// An option's value as whole_number_in reads it; throws UsageError with not_a_whole_number.
int whole_number(const std::string& option, const std::string& text, int lo, int hi);

// True when `--verbose` comes before any `--`.
bool wants_verbose(const std::vector<std::string>& args);

}  // namespace kestrava::app::cli
