// `kestrava` command lines as people type them, and what each prints where and returns: the same
// rules for every command (options, help, errors, exit statuses), version and completion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/recorder/media_probe.h"
#include "tests/support/run_kestrava.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using recorder::testing::TempFolder;
using recorder::testing::run_command;
using recorder::testing::shell_quote;

// Runs the kestrava executable with lists of arguments and compares its exit status and both
// output streams with expected text. The tests go through kestrava(), which sets a temporary
// folder as the current one so that relative names resolve there. Two tests take the bash
// completion script as the source of truth about options: one parses it and looks the options up
// in the help, the other sources it in a real bash and asks for completions. Messages are compared
// literally, so rewording one in the program means changing its row here.
const std::string kThemes = KESTRAVA_THEMES_DIR;
const std::string kPhotos = std::string(KESTRAVA_BINARY_DIR) + "/sample-photos/";

CommandRun kestrava(const std::vector<std::string>& args, const std::string& cwd) { return run_kestrava(args, RunOptions().in(cwd)); }

// Reads the bytes unchanged; the empty braces are the end-of-stream iterator. A file that cannot
// be opened gives an empty string, which fails a comparison with any expected text.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CommandLine, EachLinePrintsWhereItShouldAndReturnsItsStatus) {
  TempFolder f;
  const std::string card = kThemes + "/card.pkg";
  // Stands in the way of the two rows that name kept.mp4 as their output. Its text is compared
  // after the loop to prove that neither wrote over it.
  std::ofstream(f.file("kept.mp4")) << "an older video";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // in standard output ("" : nothing there)
    std::string err;  // the start of standard error ("" : nothing there)
    // A further text to find anywhere in standard error. Rows that leave it out pass that check,
    // as an empty string is found at position 0 of any text.
    std::string err_has = {};
  } cases[] = {
      {{"--version"}, 0, "\ncommit ", "", ""},
      {{"help", "render"}, 0, "usage: kestrava render", ""},
      {{"help", "pack"}, 0, "usage: kestrava pack", ""},
      {{"help", "rendr"}, 2, "", "kestrava: unknown command 'rendr' (did you mean render?)\n"},
      {{"rendr", card}, 2, "", "kestrava: unknown command 'rendr' (did you mean render?)\n"},
      {{}, 2, "", "kestrava: the rendering core", "usage: kestrava COMMAND"},
      // --opt=value, and a value that looks like an option is refused.
      {{"render", card, "--song=missing.mp3", "-o", "out.mp4"}, 2, "", "kestrava render: song missing.mp3: no such file\n"},
      {{"render", card, "--song", "-o", "x.mp4"}, 2, "",
       "kestrava render: --song needs a value, and \"-o\" looks like an option (if it is the value, write --song=-o)\n"},
      {{"render", card, "--sng", "s.mp3"}, 2, "", "kestrava render: unknown option \"--sng\" (did you mean --song?)\n"},
      {{"render", card, "--month", "Juny"}, 2, "",
       "kestrava render: --month: \"Juny\" is neither a month's English name (June, jun) nor a whole number from 1 to 12\n"},
      // `--` ends the options: what follows is a photo, however it is named.
      {{"render", "--", card, "-x.jpg"}, 2, "", "kestrava render: photo -x.jpg: no such file\n"},
      // --name takes one value each time; the next word is a photo.
      {{"render", card, "--name=Asha", "--name", "Ravi", "missing.jpg", "-o", "out.mp4"}, 2, "",
       "kestrava render: photo missing.jpg: no such file\n"},
      {{"render", card, "-o", "out.avi"}, 2, "",
       "kestrava render: -o out.avi: the video is an MP4 (H.264 and AAC); name it .mp4 or .mov, not .avi\n"},
      {{"render", card, "--output", "out"}, 2, "", "kestrava render: -o out: the video is an MP4 (H.264 and AAC); name it .mp4 or .mov\n"},
      {{"render", card, "-o", "kept.mp4"}, 2, "", "kestrava render: -o kept.mp4: exists and is kept (-y replaces it)\n"},
      {{"render", card, "-n", "-o", "kept.mp4"}, 2, "", "kestrava render: -o kept.mp4: exists and is kept (-y replaces it)\n"},
      {{"render", card, "-y", "-n", "-o", "x.mp4"}, 2, "", "kestrava render: -y and -n cannot be used together\n"},
      // Every command keeps the rules and the one prefix, on standard error.
      {{"inspect", kPhotos + "small.jpg"}, 1, "", "kestrava inspect: not a theme package"},
      {{"beats", "missing.mp3"}, 1, "", "kestrava beats: missing.mp3: no such file\n"},
      {{"pack", ".", "--ofset", "3"}, 2, "", "kestrava pack: unknown option \"--ofset\" (did you mean --offset?)\n"},
      {{"host", "--sed", "3"}, 2, "", "kestrava host: unknown option \"--sed\" (did you mean --seed?)\n"},
      {{"host", "--seed"}, 2, "", "kestrava host: --seed needs a value\n"},
      {{"preview", card, "--scale=9"}, 2, "", "kestrava preview: --scale: must be from 0.1 to 4, got 9\n"},
      {{"completion", "fish"}, 2, "", "kestrava completion: no completion for the shell \"fish\" (bash and zsh have one)\n"},
  };
  for (const Case& c : cases) {
    // Joined without quoting, as it only labels a failing row in the test's output.
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE("kestrava" + line);
    const CommandRun r = kestrava(c.args, f.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    // An empty expectation means that the stream must be silent, not that it goes unchecked:
    // errors may not leak into standard output, where a script would read them as results.
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      // Searched for anywhere, as the expected text can begin in the middle of the output, like
      // "\ncommit ".
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      // Has to stand at the very start, which holds messages to their "kestrava COMMAND: " prefix
      // and lets nothing be printed before them.
      EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    }
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
  }
  // The rows share one folder, so these checks come after the loop and cover the whole table. Two
  // rows name out.mp4 as their output and fail on a missing input; neither may leave a file
  // behind.
  EXPECT_EQ(contents(f.file("kept.mp4")), "an older video");
  EXPECT_FALSE(fs::exists(f.file("out.mp4")));
}

TEST(CommandLine, VersionNamesTheCommitAndTheLibrariesThatMakeTheVideo) {
  TempFolder f;
  const CommandRun r = kestrava({"--version"}, f.path());
  EXPECT_EQ(r.status, 0);
  // regex_match has to use up the whole output, so an extra line or a missing last newline fails.
  // The -dirty part is optional, which lets a build from a changed working tree pass.
  static const std::regex version(
      R"(kestrava \d+\.\d+\.\d+\ncommit [0-9a-f]{7,}(-dirty)?\nFFmpeg \S+ \(libavcodec \d+\.\d+\.\d+, libavformat \d+\.\d+\.\d+, libavutil \d+\.\d+\.\d+\)\nx264 build \d+\n)");
  EXPECT_TRUE(std::regex_match(r.out, version)) << r.out;
}

// Each command's options, as its own parser knows them: the case lines of the bash completion.
std::vector<std::pair<std::string, std::vector<std::string>>> options_by_command(const std::string& script) {
  // The re delimiter is needed because the pattern itself contains )" and would end a plain raw
  // string there. A script line such as render) words="--help --song" ;; gives the command in the
  // first group and its words in the second. The newline after ;; is left unmatched, since the
  // next line's match begins with it.
  static const std::regex line(R"re(\n    ([a-z-]+)\) words="([^"]*)" ;;)re");
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  // The matches point into script, which must therefore outlive the loop; a default-made iterator
  // marks the end.
  for (auto it = std::sregex_iterator(script.begin(), script.end(), line); it != std::sregex_iterator(); ++it) {
    // The words offered after help are command names and not options, as "help pa" completing to
    // "pack" shows below, so there is nothing to look up in a help text.
    if ((*it)[1] == "help") continue;
    std::vector<std::string> options;
    std::istringstream words((*it)[2].str());
    for (std::string w; words >> w;) options.push_back(w);
    out.push_back({(*it)[1], options});
  }
  return out;
}

TEST(CommandLine, EveryCommandsHelpListsEachOptionItTakesWithAnExample) {
  TempFolder f;
  const CommandRun bash = kestrava({"completion", "bash"}, f.path());
  ASSERT_EQ(bash.status, 0) << bash.err;
  const auto commands = options_by_command(bash.out);
  std::vector<std::string> names;
  for (const auto& [name, options] : commands) names.push_back(name);
  // Guards the loop below: if the script's layout changed and the pattern matched nothing,
  // commands would be empty and the loop would pass without checking anything.
  for (const char* name : {"batch", "beats", "completion", "host", "inspect", "pack", "preview", "render"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " has no completion";
  for (const auto& [name, options] : commands) {
    SCOPED_TRACE(name);
    const CommandRun help = kestrava({"help", name}, f.path());
    const CommandRun own = kestrava({name, "--help"}, f.path());
    EXPECT_EQ(help.status, 0);
    // Both ways of asking must print the same text, so the option search below can use either.
    EXPECT_EQ(help.out, own.out);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("example"), std::string::npos) << help.out;
    for (const std::string& o : options) {
      // Listed as itself, not as the start of a longer option.
      static const std::string after = " ,=]|\n";
      bool listed = false;
      // Tries each occurrence until one stands by itself, with a separator after it and a space, a
      // bracket or the start of the text before it. For --song in "--song-start S, --song FILE"
      // the first hit is passed over, as "-" follows it, and the second counts. An option at the
      // very end of the text does not count.
      for (std::size_t at = help.out.find(o); at != std::string::npos && !listed; at = help.out.find(o, at + 1))
        listed = at + o.size() < help.out.size() && after.find(help.out[at + o.size()]) != std::string::npos &&
                 (at == 0 || help.out[at - 1] == ' ' || help.out[at - 1] == '[');
      EXPECT_TRUE(listed) << o << " is not in the help of " << name;
    }
  }
}

TEST(CommandLine, BashCompletesCommandsAndOptionsFromTheParsers) {
  TempFolder f;
  const std::string script = f.file("kestrava.bash");
  // The temporary stream closes at the end of this statement, so bash sources a complete file.
  std::ofstream(script) << kestrava({"completion", "bash"}, f.path()).out;
  struct Case {
    std::string words;
    // Index of the word being completed, counted from 0 at "kestrava": 2 is "--song" in "kestrava
    // render --song".
    int current;
    // The beginning of the offers, joined by spaces, so their order matters.
    std::string offers;
  } cases[] = {
      {"kestrava ren", 1, "render"},
      {"kestrava render --song", 2, "--song --song-start --song-no-loop"},
      {"kestrava render -", 2, "--help --verbose --song"},
      {"kestrava host --pl", 2, "--platform"},
      {"kestrava help pa", 2, "pack"},
      {"kestrava render --frob", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    // Does what bash does on Tab: sets the words and the index, calls the completion function and
    // reads COMPREPLY. The script's path is quoted for the inner bash and the whole command again
    // for the shell that starts it. echo -n adds no newline, so no offers come back as exactly "".
    const std::string offered = run_command("bash -c " + shell_quote("source " + shell_quote(script) + "; COMP_WORDS=(" + c.words +
                                                                      "); COMP_CWORD=" + std::to_string(c.current) +
                                                                      "; _kestrava; echo -n \"${COMPREPLY[*]}\""));
    EXPECT_TRUE(offered.starts_with(c.offers)) << offered;
    // starts_with("") is true for any text, so a row that expects no offers needs this exact
    // comparison.
    if (c.offers.empty()) {
      EXPECT_EQ(offered, "");
    }
  }
  // The zsh script is checked as text and never run, so the test does not need zsh to be
  // installed.
  const CommandRun zsh = kestrava({"completion", "zsh"}, f.path());
  EXPECT_EQ(zsh.status, 0);
  EXPECT_TRUE(zsh.out.starts_with("#compdef kestrava\n")) << zsh.out;
  EXPECT_NE(zsh.out.find("    render) opts=(--help --verbose --song "), std::string::npos) << zsh.out;
}

}  // namespace
}  // namespace kestrava::testing
