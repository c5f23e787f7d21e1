// `kestrava classes`: the component catalogue that templates are checked against.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#include "app/class_catalogue.h"
#include "app/cli.h"
#include "app/command.h"
#include "app/core_classes.h"
#include "engine/startup/engine.h"

namespace kestrava::app {
namespace {

// Written by hand, not produced from the parser: an option added in classes_parser() has to be
// described here too.
constexpr const char* kUsage =
    "usage: kestrava classes [CLASS] [--markdown [-o FILE]]\n"
    "\n"
    "Without CLASS: every component class a theme template may use, one a line, with what it is for\n"
    "and how many fields and operations it has. With CLASS: its fields (type, default, the values it takes) and the\n"
    "operations animation events and buttons may call. The same catalogue `kestrava pack` checks\n"
    "templates against.\n"
    "\n"
    "  --markdown   the whole catalogue as docs/components.md holds it\n"
    "  -o, --output FILE  with --markdown: write it to FILE instead of standard output\n"
    "\n"
    "examples:\n"
    "  kestrava classes                  # every class, one a line\n"
    "  kestrava classes CardImageLoop    # its fields, their defaults and its operations";

// The checked request. An unset optional means the user did not give that word or option, which
// differs from giving an empty one.
struct ClassesOptions {
  std::optional<std::string> class_name;
  bool markdown = false;
  std::optional<std::string> output;
};

// The raw words as the parser stores them, before the rules on which go together are applied.
struct ClassesWords {
  std::vector<std::string> positional;
  std::string output;
  bool markdown = false;
};

// The parser keeps references to the members of w and writes to them while parsing, so w has to
// outlive the returned parser.
std::unique_ptr<CLI::App> classes_parser(ClassesWords& w) {
  auto app = cli::new_parser("classes", &w.positional);
  app->add_flag("--markdown", w.markdown);
  app->add_option("-o,--output", w.output);
  return app;
}
// The words are static because the returned parser still refers to them after this function ends.
std::unique_ptr<CLI::App> classes_parser_for_listing() {
  static ClassesWords unused;
  return classes_parser(unused);
}
// The variable exists for its initializer, which puts the factory in the table at program start.
const bool classes_parser_registered = cli::register_parser("classes", classes_parser_for_listing);

// Throws cli::UsageError with the message for the user.
ClassesOptions parse_classes_options(const std::vector<std::string>& args) {
  ClassesWords w;
  auto app = classes_parser(w);
  cli::parse(*app, args);
  ClassesOptions o;
  o.markdown = w.markdown;
  // The count tells whether -o was given; an empty w.output alone could also mean an empty file
  // name.
  if (app->count("--output")) o.output = w.output;
  // Words alone can't break this rule in the parser, which takes any number of them: "classes
  // Button Text" gets here with two and is turned down.
  if (w.positional.size() > 1)
    throw cli::UsageError("one class at a time (got " + w.positional[0] + " and " + w.positional[1] + ")");
  if (!w.positional.empty()) o.class_name = w.positional[0];
  if (o.output && !o.markdown) throw cli::UsageError("-o goes with --markdown");
  if (o.markdown && o.class_name) throw cli::UsageError("--markdown shows every class; leave out " + *o.class_name);
  return o;
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, and a plain char may be
  // negative, hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void print_class(const CatalogueClass& c) {
  std::printf("%s: %s%s\n", c.name.c_str(), c.summary.c_str(),
              c.base.empty() ? "" : ("\n(has the fields and operations of " + c.base + " too)").c_str());
  if (c.fields.empty()) std::printf("\nno fields\n");
  else std::printf("\nfields:\n");
  std::size_t width = 0;
  for (const CatalogueField& f : c.fields) width = std::max(width, f.name.size());
  for (const CatalogueField& f : c.fields) {
    // width is the longest name, so the subtraction can't wrap. With a longest name of 8, a name
    // of 5 is followed by 5 spaces and the longest by 2.
    std::string line = "  " + f.name + std::string(width - f.name.size() + 2, ' ') + f.type;
    if (!f.default_value.empty()) line += "  default " + f.default_value;
    if (!f.allowed.empty()) {
      std::string takes;
      for (const std::string& a : f.allowed) takes += (takes.empty() ? "" : ", ") + a;
      // For other types the list holds the class a reference takes, so the wording follows the
      // type.
      line += (f.type == "enum" ? "  one of: " : "  of class ") + takes;
    }
    std::printf("%s\n", line.c_str());
  }
  if (!c.operations.empty()) {
    std::printf("\noperations (for animation events and buttons):\n");
    for (const CatalogueOperation& o : c.operations) std::printf("  %s%s\n", o.name.c_str(), o.takes_text ? "(text)" : "");
  }
  if (!c.class_values.empty()) {
    std::printf("\nclass values:");
    for (const std::string& v : c.class_values) std::printf(" %s", v.c_str());
    std::printf("\n");
  }
}

// Checks the arguments before starting the engine, so a usage error is reported without that work.
// The result is the exit code: 0, kBadUsage for wrong arguments or an unknown class, kFailed when
// the file can't be written.
int run_classes(const std::vector<std::string>& args) {
  ClassesOptions o;
  try {
    o = parse_classes_options(args);
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "kestrava classes: %s\n(kestrava classes --help explains every option)\n", e.what());
    return cli::kBadUsage;
  }
  engine::EngineOptions options;
  options.class_registrations = core_class_registrations();
  // The registrations have to be in the options before this line, and class_catalogue() has to
  // come after it, because it reads the registry that the engine fills.
  engine::Engine engine(options);
  const std::vector<CatalogueClass> classes = class_catalogue();
  if (o.markdown) {
    const std::string md = catalogue_markdown(classes);
    if (!o.output) {
      std::fputs(md.c_str(), stdout);
      return 0;
    }
    // Written beside and renamed: a reader never sees half a file.
    const std::string part = *o.output + ".part";
    // Binary mode keeps line ends as they are on every platform, so the file holds the same bytes
    // as the string.
    std::FILE* f = std::fopen(part.c_str(), "wb");
    const bool written = f && std::fwrite(md.data(), 1, md.size(), f) == md.size();
    // Buffered data may reach the disk only now, so a failed close counts as a failed write; the
    // null f carries that to the next test. The file is also closed before it is renamed.
    if (f && std::fclose(f) != 0) f = nullptr;
    // The rename is tried last, after a full write and a good close, so a failure before it leaves
    // an existing output file as it was.
    if (!written || !f || std::rename(part.c_str(), o.output->c_str()) != 0) {
      std::remove(part.c_str());
      std::fprintf(stderr, "kestrava classes: could not write %s\n", o.output->c_str());
      return cli::kFailed;
    }
    return 0;
  }
  if (!o.class_name) {
    std::size_t width = 0;
    for (const CatalogueClass& c : classes) width = std::max(width, c.name.size());
    for (const CatalogueClass& c : classes)
      std::printf("%-*s  %s (%zu field%s, %zu operation%s)\n", static_cast<int>(width), c.name.c_str(), c.summary.c_str(),
                  c.fields.size(), c.fields.size() == 1 ? "" : "s", c.operations.size(), c.operations.size() == 1 ? "" : "s");
    std::printf("\n%zu classes; 'kestrava classes CLASS' shows one\n", classes.size());
    return 0;
  }
  for (const CatalogueClass& c : classes)
    if (c.name == *o.class_name) {
      print_class(c);
      return 0;
    }
  // Names are exact (letter for letter, as templates spell them): point at the near misses.
  std::string near;
  const std::string wanted = lower(*o.class_name);
  for (const CatalogueClass& c : classes) {
    const std::string have = lower(c.name);
    // A part of a name counts from three letters on; shorter words would match too many classes.
    // "ripple" suggests Ripple, RippleTimer and UIRippleEmitter, while "ui" has to equal a whole
    // name.
    if (have == wanted || (wanted.size() >= 3 && have.find(wanted) != std::string::npos))
      near += (near.empty() ? "" : ", ") + c.name;
  }
  std::fprintf(stderr, "kestrava classes: no component class named \"%s\"%s\n", o.class_name->c_str(),
               near.empty() ? "; 'kestrava classes' lists them all" : ("; did you mean " + near + "?").c_str());
  return cli::kBadUsage;
}

}  // namespace

KESTRAVA_COMMAND(classes, "classes", "the component classes templates may use, their fields and operations", kUsage,
                 run_classes);

}  // namespace kestrava::app
