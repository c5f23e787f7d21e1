// `kestrava completion bash|zsh`: shell completion written from the commands' own parsers, so it
// never lists an option a command does not take.
#include <cstdio>
#include <string>

#include "app/cli.h"
#include "app/command.h"

namespace kestrava::app {
namespace {

const char* const kCompletionUsage =
    "usage: kestrava completion bash|zsh\n"
    "\n"
    "Prints a script that completes kestrava's commands and each command's options (and file names\n"
    "elsewhere) in that shell.\n"
    "\n"
    "example:\n"
    "  source <(kestrava completion bash)      # in ~/.bashrc\n"
    "  source <(kestrava completion zsh)       # in ~/.zshrc, after compinit\n"
    "\n"
    "Exit status: 0 done, 2 no shell or one it does not know.";

// Puts one space between words and none at the ends; no words give an empty string. The result
// goes into the scripts without quoting, so the shell splits it back at the spaces.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::vector<std::string> command_names() {
  std::vector<std::string> names;
  for (const Command& c : commands()) names.push_back(c.name);
  return names;
}

// Each command with the options its parser takes; every command takes --help.
std::vector<std::pair<std::string, std::string>> command_options() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Command& c : commands()) {
    // A command with no registered parser still gets this one entry.
    std::vector<std::string> options = {"--help"};
    if (const cli::ParserFactory factory = cli::parser_of(c.name)) {
      // The parser made by factory() lives until the end of this statement, long enough for
      // option_names to return its own strings.
      const auto names = cli::option_names(*factory());
      options.insert(options.end(), names.begin(), names.end());
    }
    out.push_back({c.name, joined(options)});
  }
  // "help" is not in the command table; its completions are the command names, which is why both
  // scripts also offer the list when the current word has no dash.
  out.push_back({"help", joined(command_names())});
  return out;
}

std::string bash_script() {
  std::string cases;
  // Builds one case arm per command, such as `host) words="--help ..." ;;`. A first word that
  // matches no arm leaves words empty, so nothing is offered after a dash.
  for (const auto& [name, options] : command_options()) cases += "    " + name + ") words=\"" + options + "\" ;;\n";
  // COMP_WORDS counts from 0, so index 1 is the command. The "--" before $cur keeps compgen from
  // reading a half-typed "--se" as an option of its own.
  return "# kestrava completion for bash: source <(kestrava completion bash)\n"
         "_kestrava() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" words=\"\"\n"
         "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
         "    COMPREPLY=($(compgen -W \"" + joined(command_names()) + " help --help --version\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  case \"${COMP_WORDS[1]}\" in\n" + cases +
         "  esac\n"
         "  if [[ \"$cur\" == -* || \"${COMP_WORDS[1]}\" == help ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _kestrava kestrava\n";
}

std::string zsh_script() {
  std::string cases;
  // Here the options become array elements, so compadd takes them as separate matches.
  for (const auto& [name, options] : command_options()) cases += "    " + name + ") opts=(" + options + ") ;;\n";
  // zsh arrays count from 1, so the command is $words[2] and is being typed when CURRENT is 2. The
  // last lines serve two ways of loading: autoloaded through the #compdef line, the file is the
  // function's first call and must complete at once; sourced, it only registers the function,
  // which needs compinit to have run.
  return "#compdef kestrava\n"
         "# kestrava completion for zsh: source <(kestrava completion zsh), after compinit\n"
         "_kestrava() {\n"
         "  local -a opts\n"
         "  if (( CURRENT == 2 )); then\n"
         "    compadd -- " + joined(command_names()) + " help --help --version\n"
         "    return\n"
         "  fi\n"
         "  case $words[2] in\n" + cases +
         "  esac\n"
         "  if [[ $PREFIX == -* || $words[2] == help ]]; then\n"
         "    compadd -- $opts\n"
         "  else\n"
         "    _files\n"
         "  fi\n"
         "}\n"
         "if [[ $zsh_eval_context[-1] == loadautofunc ]]; then\n"
         "  _kestrava \"$@\"\n"
         "else\n"
         "  compdef _kestrava kestrava\n"
         "fi\n";
}

int run_completion(const std::vector<std::string>& args) {
  // Declared before the parser, which keeps a pointer to it and fills it during parse.
  std::vector<std::string> shell;
  auto app = cli::new_parser("completion", &shell);
  // Parse errors and the two checks below leave by the same catch, so a refused command line
  // prints nothing on stdout for the shell to source.
  try {
    cli::parse(*app, args);
    if (shell.size() != 1) throw cli::UsageError("name one shell: bash or zsh");
    if (shell[0] != "bash" && shell[0] != "zsh") {
      const std::string near = cli::closest(shell[0], {"bash", "zsh"});
      throw cli::UsageError("no completion for the shell \"" + shell[0] + "\" (bash and zsh have one" +
                            (near.empty() ? ")" : "; did you mean " + near + "?)"));
    }
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "kestrava completion: %s\n", e.what());
    return cli::kBadUsage;
  }
  // The checks above leave only two names, so anything but bash is zsh.
  std::fputs((shell[0] == "bash" ? bash_script() : zsh_script()).c_str(), stdout);
  return cli::kDone;
}

// Listing reads option names only, so there is no vector for positional words.
std::unique_ptr<CLI::App> completion_parser_for_listing() { return cli::new_parser("completion", nullptr); }
const bool completion_parser_registered = cli::register_parser("completion", completion_parser_for_listing);

}  // namespace

KESTRAVA_COMMAND(completion, "completion", "shell completion for bash or zsh", kCompletionUsage, run_completion);

}  // namespace kestrava::app
