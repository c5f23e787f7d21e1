/*
 * Gives the commands a common way to read their arguments, built on CLI11. A command registers a
 * factory for its parser at program start, and parser_of() finds it by name. To run, a command
 * gets a parser from new_parser(), adds its options and calls parse(), which first looks for
 * unknown options and missing values itself and then hands the words to CLI11. Both stages report
 * trouble as UsageError. canonical_args() reads what a parser has stored, so it belongs after
 * parse().
 */
#include "app/cli.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace kestrava::app::cli {
namespace {

// A function-local static is built on first use, so initializers in other source files can
// register whichever of them runs first.
std::map<std::string, ParserFactory>& factories() {
  static std::map<std::string, ParserFactory> table;
  return table;
}

// "-3", "-0.5": a negative number is a value, never an option.
bool is_number(const std::string& a) {
  // Looks no further than the second character: "-.5" and "-3x" both count as numbers, a lone "-"
  // does not.
  return a.size() > 1 && a[0] == '-' && (std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

// A lone "-" is a plain word. "--" passes as an option here, so parse() tests for it first.
bool looks_like_option(const std::string& a) { return a.size() > 1 && a[0] == '-' && !is_number(a); }

// Letters added, dropped, changed or swapped with the next: the slips of typing.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i letters of a into the first j letters of b.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two neighbours in swapped order cost 1 instead of 2 changes, so "makrdown" is 1 away from
      // "markdown".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

// A second registration under the same name replaces the first. The result is there so that the
// call can initialize a variable.
bool register_parser(const char* command, ParserFactory factory) {
  factories()[command] = factory;
  return true;
}

std::optional<int> whole_number_in(std::string_view text, int lo, int hi) {
  int v = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, v);
  // stop has to reach the end, so "12x" is refused, and a number too big for int comes back as an
  // error in ec. Leading spaces and a plus sign are refused too. Both lo and hi are allowed
  // values.
  if (text.empty() || ec != std::errc() || stop != end || v < lo || v > hi) return std::nullopt;
  return v;
}

std::string not_a_whole_number(const std::string& option, const std::string& text, int lo, int hi) {
  return option + ": \"" + text + "\" is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
}

int whole_number(const std::string& option, const std::string& text, int lo, int hi) {
  if (const auto v = whole_number_in(text, lo, hi)) return *v;
  throw UsageError(not_a_whole_number(option, text, lo, hi));
}

ParserFactory parser_of(const std::string& command) {
  const auto it = factories().find(command);
  // A null factory means that no parser is registered under this name; test it before calling.
  return it == factories().end() ? nullptr : it->second;
}

std::unique_ptr<CLI::App> new_parser(const std::string& command, std::vector<std::string>* positional) {
  auto app = std::make_unique<CLI::App>("", "kestrava " + command);
  // Help is answered before parsing, from the command's own text.
  app->set_help_flag();
  // A value given twice: the last one counts, as the shell's habit has it. Lists say otherwise.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Seen by main before any command runs; taken here so that every command accepts it.
  app->add_flag("--verbose")->description("FFmpeg's own log lines on standard error");
  // Needs its own policy, since the default set above would keep just the last word. The vector
  // has to outlive the parser; with a null pointer the parser takes no plain words.
  if (positional) app->add_option("words", *positional)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  return app;
}

// Each use of the option takes one value and repeats add up. Without allow_extra_args(false) a
// vector option would also swallow the plain words after its value.
CLI::Option* add_list(CLI::App& app, const std::string& name, std::vector<std::string>& values) {
  return app.add_option(name, values)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

std::vector<std::string> option_names(const CLI::App& app, bool with_value) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app.get_options()) {
    // A maximum of 0 values marks a flag, which is left out when the caller wants options that
    // take a value.
    if (!o->nonpositional() || (with_value && o->get_items_expected_max() == 0)) continue;
    for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    for (const std::string& n : o->get_snames()) names.push_back("-" + n);
  }
  return names;
}

std::string closest(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  if (word.size() > 64) return best;  // no slip makes a word that long
  // One above the largest distance accepted, because the test below is strict. A word of 9
  // characters may be 3 slips away, one of 2 characters 1. Among equally near candidates the first
  // wins.
  std::size_t best_distance = std::max<std::size_t>(1, word.size() / 3) + 1;
  for (const std::string& c : candidates) {
    const std::size_t d = edit_distance(word, c);
    if (d < best_distance) best = c, best_distance = d;
  }
  return best;
}

// Lists the options in the parser's order and by their long names where they have one, so
// different spellings of a command line come out alike: "-o f --markdown" for classes gives
// --markdown, --output, f. Plain words and --verbose are left out.
std::vector<std::string> canonical_args(const CLI::App& app) {
  std::vector<std::string> out;
  for (const CLI::Option* o : app.get_options()) {
    if (!o->nonpositional() || o->count() == 0 || o->get_lnames() == std::vector<std::string>{"verbose"}) continue;
    const std::string name = o->get_lnames().empty() ? "-" + o->get_snames().front() : "--" + o->get_lnames().front();
    // An option whose value may be left out is written as the bare name when it has none. For an
    // option that requires a value, an empty one is kept as a word of its own.
    const bool no_value = o->results().empty() || (o->get_items_expected_min() == 0 && o->results().back().empty());
    if (o->get_items_expected_max() == 0 || no_value) {
      out.push_back(name);
    } else {
      out.push_back(name);
      out.push_back(o->results().back());
    }
  }
  return out;
}

bool wants_verbose(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // After "--" the words are plain text, so a later "--verbose" is not the flag.
    if (a == "--") return false;
    if (a == "--verbose") return true;
  }
  return false;
}

// The first pass changes nothing and exists for its messages; storing values is left to CLI11.
void parse(CLI::App& app, const std::vector<std::string>& args) {
  const std::vector<std::string> known = option_names(app), valued = option_names(app, true);
  auto has = [](const std::vector<std::string>& list, const std::string& n) {
    return std::find(list.begin(), list.end(), n) != list.end();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (!looks_like_option(a)) continue;
    // Cuts off an attached value: "--output=x" is looked up as "--output". Without "=" the whole
    // word stays.
    const std::string name = a.substr(0, a.find('='));
    // "-qy": short flags written together.
    const bool flag_group = !name.starts_with("--") && name.size() > 2 && std::all_of(name.begin() + 1, name.end(), [&](char c) {
      const std::string one = std::string("-") + c;
      return has(known, one) && !has(valued, one);
    });
    if (flag_group) continue;
    if (!has(known, name)) {
      const std::string near = closest(name, known);
      throw UsageError("unknown option \"" + name + "\"" + (near.empty() ? "" : " (did you mean " + near + "?)"));
    }
    if (name != a || !has(valued, name)) continue;
    // When the value may be left out, a following option is no mistake, so CLI11 decides.
    if (const CLI::Option* o = app.get_option_no_throw(name); o && o->get_items_expected_min() == 0) continue;
    // `--song -o x.mp4` is a forgotten song, not a song named "-o".
    if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
    if (looks_like_option(args[i + 1]) || args[i + 1] == "--") {
      const CLI::Option* o = app.get_option_no_throw(name);
      const std::string long_name = o && !o->get_lnames().empty() ? "--" + o->get_lnames().front() : "";
      throw UsageError(a + " needs a value, and \"" + args[i + 1] + "\" looks like an option" +
                       (long_name.empty() ? "" : " (if it is the value, write " + long_name + "=" + args[i + 1] + ")"));
    }
    ++i;
  }
  // CLI11 takes words from the back of the vector it is given and uses it up, hence a reversed
  // copy.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // Callers then need to catch one type, whichever stage found the problem.
    throw UsageError(e.what());
  }
}

}  // namespace kestrava::app::cli
