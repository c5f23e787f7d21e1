/*
 * Turns a command line into one pack or inspect run, and its outcome into text and an exit status.
 * Both commands take the same path: parse gathers the arguments or the first problem, each command
 * adds its own checks to that, and offset_for settles the scramble offset. Only then is the folder
 * or package touched, through pack_theme_folder, or through read_regular_file and inspect_package.
 */
#include "engine/archive/package_commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "engine/archive/package_builder.h"
#include "engine/archive/package_inspector.h"
#include "engine/archive/zip_archive.h"
#include "engine/files/regular_file.h"
#include "platform/package_scramble.h"

namespace kestrava::archive {

// The header's extern declarations give these const pointers external linkage; without that
// include they would be local to this file.
const char* const pack_command_summary = "build a theme package from a theme folder";
const char* const pack_command_usage =
    "usage: kestrava pack DIR -o THEME.pkg [--offset N]\n"
    "\n"
    "Builds a theme package from the folder DIR, laid out as docs/theme-format.md describes\n"
    "(manifest.json at its top). Everything is checked first: the manifest, every file against its\n"
    "kind, every sprite rectangle, every template's classes, fields and references. Each error names\n"
    "the file, the object path and the field; a folder with errors writes nothing.\n"
    "\n"
    "  -o, --output THEME.pkg  the package to write (replaced whole, never half-written)\n"
    "  --offset N              package scramble offset, 0 to 255 (default: $KESTRAVA_PACKAGE_OFFSET, else 37)\n"
    "\n"
    "example:\n"
    "  kestrava pack themes/card -o card.pkg\n";
const char* const inspect_command_summary = "show what a theme package holds";
const char* const inspect_command_usage =
    "usage: kestrava inspect THEME.pkg [--offset N]\n"
    "\n"
    "Lists the package's templates with their object trees and components, its materials with their\n"
    "shader names, and its other assets with their sizes. Every asset is loaded as a theme load\n"
    "would load it; one the loader refuses (an animation whose length is negative, a texture that\n"
    "does not decode, a template that is not valid JSON) is marked \"does not load\" with the reason,\n"
    "and the exit status is 1. A file that does not turn into a package under the offset says so,\n"
    "and names the offset that would open it if there is one.\n"
    "\n"
    "  --offset N  package scramble offset, 0 to 255 (default: $KESTRAVA_PACKAGE_OFFSET, else 37)\n"
    "\n"
    "example:\n"
    "  kestrava inspect card.pkg\n";

namespace {

// A non-empty problem means the other fields may be incomplete. An empty offset means none was
// given, which differs from an offset of 0.
struct Options {
  std::vector<std::string> positional;
  std::string output;
  std::optional<std::uint8_t> offset;
  std::string problem;
};

// One pass from left to right that stops at the first problem. A repeated option keeps its last
// value, and a lone "-" counts as positional.
Options parse(const std::vector<std::string>& args, bool takes_output) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like and moves i onto it, so the loop does not
    // read it again. For {"card", "-o", "card.pkg"}, "-o" at index 1 yields index 2 and the loop
    // ends.
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        o.problem = std::string(name) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "--offset") {
      const std::string* v = value("--offset");
      if (!v) return o;
      o.offset = parse_package_scramble_offset(*v);
      // Tests whether a value is present, not what it is, so 0 is accepted.
      if (!o.offset) {
        o.problem = "--offset \"" + *v + "\" is not a byte (0 to 255)";
        return o;
      }
    } else if (takes_output && (a == "-o" || a == "--output")) {
      const std::string* v = value(a.c_str());
      if (!v) return o;
      o.output = *v;
    } else if (a.size() > 1 && a[0] == '-') {
      // With takes_output false, "-o" ends up here too, so inspect rejects it as unknown.
      o.problem = "unknown option " + a;
      return o;
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

// The offset given on the command line, else the setting in force; an unusable environment value is
// an error rather than a silent default, since the package would not load where it is meant to.
std::optional<std::uint8_t> offset_for(const Options& o, std::ostream& err, const std::string& error_prefix) {
  // Returns before the setting is looked at, so an unusable environment value does not stop a
  // command that names its own offset.
  if (o.offset) return o.offset;
  if (std::string problem = package_scramble_offset_problem(); !problem.empty()) {
    err << error_prefix << problem << "\n";
    return std::nullopt;
  }
  return package_scramble_offset();
}

}  // namespace

int run_pack_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const std::string& error_prefix, const decltype(PackOptions::template_check)& template_check) {
  Options o = parse(args, true);
  // Each check runs only while no problem is set, so the earliest message is the one reported.
  if (o.problem.empty() && o.positional.size() != 1) o.problem = "give exactly one theme folder";
  if (o.problem.empty() && o.output.empty()) o.problem = "give the package to write with -o THEME.pkg";
  if (!o.problem.empty()) {
    err << error_prefix << o.problem << "\n\n" << pack_command_usage;
    return 2;
  }
  auto offset = offset_for(o, err, error_prefix);
  // offset_for has already printed the reason; the usage text is not repeated for a bad
  // environment value.
  if (!offset) return 2;

  PackOptions options;
  options.offset = *offset;
  options.template_check = template_check;
  // Holds err by reference, which works because options does not outlive this call.
  options.progress = [&err](std::size_t done, std::size_t total, std::string_view path) {
    err << "  [" << done << "/" << total << "] " << path << "\n";
  };
  err << "packing " << o.positional[0] << "\n";
  PackReport report = pack_theme_folder(o.positional[0], o.output, options);
  for (const PackIssue& w : report.warnings) err << "warning: " << describe(w) << "\n";
  for (const PackIssue& e : report.errors) err << error_prefix << describe(e) << "\n";
  // The written flag decides the exit status, not the error count. Warnings and errors are printed
  // before this, so they show in either case.
  if (!report.written) {
    err << report.errors.size() << (report.errors.size() == 1 ? " error" : " errors") << "; " << o.output
        << " was not written\n";
    return 1;
  }
  // The offset is cast to int because a uint8_t streams as a character: 37 would print as "%".
  out << "wrote " << o.output << ": " << report.asset_count << " assets, " << report.package_bytes
      << " bytes, scramble offset " << int(*offset) << "\n";
  return 0;
}

int run_inspect_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        const std::string& error_prefix) {
  Options o = parse(args, false);
  if (o.problem.empty() && o.positional.size() != 1) o.problem = "give exactly one theme package";
  if (!o.problem.empty()) {
    err << error_prefix << o.problem << "\n\n" << inspect_command_usage;
    return 2;
  }
  auto offset = offset_for(o, err, error_prefix);
  if (!offset) return 2;
  const std::string& path = o.positional[0];
  auto read = files::read_regular_file(path, ArchiveLimits{}.max_total_bytes);
  if (!read) {
    using Kind = files::FileProblem::Kind;
    // The two commonest mistakes get their own wording; any other kind passes on the reader's
    // reason.
    switch (read.problem.kind) {
      case Kind::missing: err << error_prefix << path << " does not exist\n"; break;
      case Kind::folder: err << error_prefix << path << " is not a file\n"; break;
      default: err << error_prefix << path << ": " << read.problem.reason << "\n"; break;
    }
    return 1;
  }
  // load_each is what fills load_problem. With skip, the loop and the exit status below would find
  // no refused assets.
  Inspection inspection = inspect_package(*read.value, *offset, AssetLoading::load_each);
  if (inspection.usable)
    out << format_inspection(inspection);
  else
    err << error_prefix << format_inspection(inspection);
  // Refusals are in the report on out as well; repeating them on err keeps them visible when out
  // is redirected. An unusable package has no assets, so nothing is added then.
  for (const InspectedAsset& a : inspection.assets)
    if (!a.load_problem.empty()) err << error_prefix << a.load_problem << "\n";
  // Only load problems count against a usable package. A template's tree problem alone does not
  // change the status.
  return inspection.usable && assets_that_do_not_load(inspection) == 0 ? 0 : 1;
}

}  // namespace kestrava::archive
