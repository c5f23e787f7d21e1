#pragma once
// The behaviour of `kestrava pack` and `kestrava inspect`, argument parsing included, so that the
// app's command files only forward their arguments and streams. Exit status: 0 done, 1 the folder
// or file has errors (or is not a package), 2 the command line is wrong.
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/archive/package_builder.h"

namespace kestrava::archive {

extern const char* const pack_command_summary;
extern const char* const pack_command_usage;
extern const char* const inspect_command_summary;
extern const char* const inspect_command_usage;

// `DIR -o THEME.pkg [--offset N]`: progress, warnings and errors on `err`, the summary on `out`.
// Each error line starts with `error_prefix`; `template_check` as PackOptions has it.
int run_pack_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const std::string& error_prefix = "error: ",
                     const decltype(PackOptions::template_check)& template_check = {});
// `THEME.pkg [--offset N]`: the report on `out`, problems on `err` (the whole report, when the file
// is no usable package).
int run_inspect_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        const std::string& error_prefix = "error: ");

}  // namespace kestrava::archive
