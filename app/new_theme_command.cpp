// `kestrava new-theme`: a theme folder to start from, ready for `kestrava preview DIR`.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/cli.h"
#include "app/command.h"
#include "app/starter_theme.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: kestrava new-theme DIR --kind card|slideshow|text [--name NAME]\n"
    "\n"
    "Writes the smallest working theme of one kind into the new folder DIR: its manifest, a template\n"
    "with the kind's loop component, the animators and timeline that end the video, one photo slot\n"
    "(card and slideshow), one name line, a synchronizer that pulses with the beat, a picture and a\n"
    "short song. docs/first-theme.md explains every line. Then:\n"
    "\n"
    "  kestrava preview DIR            # watch it live, reloading on save\n"
    "  kestrava pack DIR -o T.pkg      # build the package\n"
    "\n"
    "options:\n"
    "  --kind KIND   card (photos on a card, a fixed length), slideshow (photos shown one after\n"
    "                another, the length follows the photos) or text (names and the date, no photos)\n"
    "  --name NAME   the theme's and its template's name (letters, digits, '_' and '-'); default:\n"
    "                DIR's own name\n"
    "\n"
    "DIR must not exist yet, or be an empty folder: nothing is overwritten.\n"
    "\n"
    "example:\n"
    "  kestrava new-theme wedding-card --kind card --name WeddingCard";

struct NewThemeOptions {
  std::string dir;
  ThemeKind kind = ThemeKind::card;
  std::string name;
};

// The parser binds these members by reference, so a NewThemeWords must outlive the parser made for
// it. They hold the raw text; NewThemeOptions holds what has been checked.
struct NewThemeWords {
  std::vector<std::string> positional;
  std::string kind, name;
};

std::unique_ptr<CLI::App> new_theme_parser(NewThemeWords& w) {
  auto app = cli::new_parser("new-theme", &w.positional);
  app->add_option("--kind", w.kind);
  app->add_option("--name", w.name);
  return app;
}
// Builds the same parser with no command line to read. Its words are static because the returned
// parser still refers to them after this function has ended.
std::unique_ptr<CLI::App> new_theme_parser_for_listing() {
  static NewThemeWords unused;
  return new_theme_parser(unused);
}
// Registers the parser during static initialization; the variable exists only so that the call is
// made.
const bool new_theme_parser_registered = cli::register_parser("new-theme", new_theme_parser_for_listing);

// Throws cli::UsageError with the message for the user.
NewThemeOptions parse_new_theme_options(const std::vector<std::string>& args) {
  NewThemeWords w;
  auto app = new_theme_parser(w);
  cli::parse(*app, args);
  NewThemeOptions o;
  std::optional<std::string> kind, name;
  // The count tells an option that was left out from one that was given, which the text alone
  // cannot do when it is empty.
  if (app->count("--kind")) kind = w.kind;
  if (app->count("--name")) name = w.name;
  if (w.positional.size() > 1) throw cli::UsageError("one folder only (got " + w.positional[0] + " and " + w.positional[1] + ")");
  if (!w.positional.empty()) o.dir = w.positional[0];
  // Reached both when no folder was given and when the argument was an empty string.
  if (o.dir.empty()) throw cli::UsageError("no folder given");
  if (!kind) throw cli::UsageError("--kind is needed: card, slideshow or text");
  const std::optional<ThemeKind> k = theme_kind_named(*kind);
  if (!k) throw cli::UsageError("--kind " + *kind + ": not a kind of theme (card, slideshow or text)");
  o.kind = *k;
  o.name = name ? *name : fs::path(o.dir).lexically_normal().filename().string();
  // A DIR such as "." or "card/" has no usable last part, so the name comes from the absolute
  // path. In /home/u/card, "." becomes /home/u/card/ once normalised; parent_path() drops only the
  // empty part after the last slash, and the name is "card".
  if (o.name.empty() || o.name == "." || o.name == "..") o.name = fs::absolute(o.dir).lexically_normal().parent_path().filename().string();
  // The message depends on where the name came from: a name typed with --name is quoted as that
  // option, while one taken from the folder also gets the hint to pass --name.
  if (const std::string problem = theme_name_problem(o.name); !problem.empty())
    throw cli::UsageError((name ? "--name " + o.name : "the folder's name " + o.name + " cannot be the theme's name") +
                                ": " + problem + (name ? "" : "; give one with --name"));
  return o;
}

// Arguments and target are checked before anything is written, and a refusal there returns
// kBadUsage. A failure while writing returns 1.
int run_new_theme(const std::vector<std::string>& args) {
  NewThemeOptions o;
  try {
    o = parse_new_theme_options(args);
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "kestrava new-theme: %s\n(kestrava new-theme --help explains every option)\n", e.what());
    return cli::kBadUsage;
  }
  const fs::path dir(o.dir);
  std::error_code ec;
  // symlink_status does not follow links, so a symbolic link at DIR is refused below as not a
  // folder, even when it points to one.
  const fs::file_status st = fs::symlink_status(dir, ec);
  if (fs::exists(st)) {
    if (!fs::is_directory(st)) {
      std::fprintf(stderr, "kestrava new-theme: %s is there already and is not a folder\n", o.dir.c_str());
      return cli::kBadUsage;
    }
    // A folder that cannot be read is refused like a full one, since it cannot be shown to be
    // empty.
    if (!fs::is_empty(dir, ec) || ec) {
      std::fprintf(stderr, "kestrava new-theme: %s is not empty; nothing was written (give a new folder)\n", o.dir.c_str());
      return cli::kBadUsage;
    }
  }
  const std::vector<StarterFile> files = starter_theme(o.kind, o.name);
  for (const StarterFile& f : files) {
    const fs::path to = dir / f.path;
    // Makes DIR itself as well as the folders inside it. A folder that exists already is no error,
    // so ec is looked at and the return value is not.
    fs::create_directories(to.parent_path(), ec);
    // Binary mode keeps the picture and song bytes from being changed by newline translation on
    // platforms that do it.
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    // Closed before the test because buffered bytes may reach the disk only now; a full disk would
    // otherwise go unnoticed in the destructor. A file that could not be opened fails the same
    // test.
    out.close();
    if (ec || !out) {
      // A reason is printed only when making the folder failed, as the stream gives none. Files
      // written before the failure stay in DIR.
      std::fprintf(stderr, "kestrava new-theme: could not write %s%s%s\n", to.string().c_str(), ec ? ": " : "",
                   ec ? ec.message().c_str() : "");
      return 1;
    }
  }
  std::printf("wrote the %s theme %s into %s (%zu files)\n", theme_kind_name(o.kind), o.name.c_str(), o.dir.c_str(),
              files.size());
  std::printf("next: kestrava preview %s    (docs/first-theme.md explains each file)\n", o.dir.c_str());
  return 0;
}

}  // namespace

KESTRAVA_COMMAND(new_theme, "new-theme", "start a theme folder of one kind (docs/first-theme.md)", kUsage, run_new_theme);

}  // namespace kestrava::app
