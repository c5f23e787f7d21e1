/*
 * Builds one shell command around the program from the given options, runs it and collects its
 * status, output and error text. Input and errors pass through files in a temporary folder. The
 * list form quotes each argument and hands over to the words form, which leaves its text for the
 * shell to split.
 */
#include "tests/support/run_kestrava.h"

#include <fstream>
#include <iterator>
#include <map>

#include "tests/recorder/media_probe.h"

namespace kestrava::testing {

using recorder::testing::shell_quote;

CommandRun run_kestrava_words(const std::string& words, const RunOptions& options) {
  recorder::testing::TempFolder io;
  // The stream is a temporary closed at the end of this statement, so the input is written out
  // before the command starts.
  std::ofstream(io.file("in"), std::ios::binary) << options.input;
  std::string command;
  if (!options.cwd.empty()) command += "cd " + shell_quote(options.cwd) + " && ";
  command += options.before + " ";
  if (!options.env.empty()) {
    // env takes every -u before the first assignment; the last value given for a name counts.
    std::map<std::string, std::string> last;
    for (const auto& [name, value] : options.env) last[name] = value;
    std::string unset, set;
    for (const auto& [name, value] : last) {
      // An empty value removes the variable: A=1, then A empty, then B=2 becomes env -u A B=2,
      // before quoting.
      if (value.empty())
        unset += " -u " + shell_quote(name);
      else
        set += " " + shell_quote(name + "=" + value);
    }
    command += "env" + unset + set + " ";
  }
  if (options.timeout_seconds > 0) command += "timeout " + std::to_string(options.timeout_seconds) + " ";
  command += shell_quote(KESTRAVA_EXE) + " " + words;
  command += " <" + shell_quote(io.file("in")) + " 2>" + shell_quote(io.file("err"));
  CommandRun r;
  r.out = recorder::testing::run_command(command, &r.status);
  std::ifstream err(io.file("err"), std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(err), {});
  return r;
}

CommandRun run_kestrava(const std::vector<std::string>& args, const RunOptions& options) {
  std::string words;
  for (const std::string& a : args) words += " " + shell_quote(a);
  return run_kestrava_words(words, options);
}

}  // namespace kestrava::testing
