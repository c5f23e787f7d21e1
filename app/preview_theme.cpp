/*
 * Turns a theme folder or a package file into something the core can load. A folder is packed,
 * scrambled and held in memory under a made-up path; a file is read and inspected but loaded from
 * where it lies, with its song copied out to a temporary folder. Both ways go through
 * describe_package, which sets the attempt's theme only for a usable package with a template, so a
 * set theme is the sign of success. Held bytes stay until release_theme_generation gets the same
 * source and generation.
 */
#include "app/preview_theme.h"
#include "app/theme_contract.h"

#include <stdlib.h>

#include <fstream>

#include "engine/archive/held_package_files.h"
#include "engine/archive/package_builder.h"
#include "engine/archive/package_inspector.h"
#include "engine/archive/package_reader.h"
#include "engine/archive/result.h"
#include "engine/archive/zip_archive.h"
#include "engine/files/regular_file.h"
#include "platform/package_scramble.h"

namespace kestrava::app {

namespace fs = std::filesystem;

namespace {

// Where a package's song is put for the audio player, removed when the preview ends.
class SongFolder {
 public:
  // mkdtemp writes the real name over the X's in place, so the pattern becomes the path. If it
  // fails, path_ stays empty, and that is what the caller tests for.
  SongFolder() {
    std::string pattern = (fs::temp_directory_path() / "kestrava-preview-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~SongFolder() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Made at the first call, which only a package with an audio clip reaches, and destroyed with the
// other statics at exit.
SongFolder& song_folder() {
  static SongFolder folder;
  return folder;
}

// Holding and releasing both rebuild the key here, so it must come out the same for the same
// arguments: /themes/a/../b at generation 3 gives memory:/themes/b#3.pkg.
std::string held_path(const fs::path& folder, int generation) {
  // Not a path a file could have: the core's reads of it can only reach the held bytes.
  return "memory:" + fs::absolute(folder).lexically_normal().generic_string() + "#" + std::to_string(generation) + ".pkg";
}

// What the core needs from a package: its name and first template; a folder's song as a file.
void describe_package(const std::vector<std::uint8_t>& stored, std::uint8_t offset, const fs::path& source,
                      bool folder, ThemeAttempt& out, PreviewTheme& theme) {
  archive::Inspection in = archive::inspect_package(stored, offset);
  if (!in.usable) {
    out.errors.push_back(source.string() + ": not a theme package under scramble offset " + std::to_string(offset) + ": " +
                         in.problem);
    return;
  }
  for (const archive::InspectedAsset& a : in.assets) {
    if (a.kind == "template" && theme.template_name.empty()) theme.template_name = a.name;
    // Only a folder's first clip is taken here, as its file already exists on disk. A package's
    // song is left to the caller.
    if (a.kind == "audio_clip" && folder && theme.song.empty()) theme.song = fs::absolute(source / a.path).lexically_normal().string();
  }
  if (theme.template_name.empty()) {
    out.errors.push_back(source.string() + ": the package has no template to play");
    return;
  }
  theme.name = !in.name.empty() ? in.name : source.filename().string();
  theme.asset_count = in.assets.size();
  out.theme = theme;
}

}  // namespace

ThemeAttempt prepare_preview_theme(const fs::path& source, int generation) {
  ThemeAttempt out;
  if (std::string problem = package_scramble_offset_problem(); !problem.empty()) {
    out.errors.push_back(problem);
    return out;
  }
  const std::uint8_t offset = package_scramble_offset();
  std::error_code ec;
  PreviewTheme theme;
  if (fs::is_directory(source, ec)) {
    archive::PackReport report;
    archive::PackOptions options;
    options.offset = offset;
    options.template_check = check_theme_contract;
    archive::Result<archive::PackedArchive> packed = archive::build_package_archive(source, report, options);
    for (const archive::PackIssue& w : report.warnings) out.warnings.push_back(archive::describe(w));
    for (const archive::PackIssue& e : report.errors) out.errors.push_back(archive::describe(e));
    // A pack can fail without an issue in its report; its own error then stands in, so the caller
    // has a reason to show.
    if (!packed && out.errors.empty()) out.errors.push_back(source.string() + ": " + packed.error());
    if (!out.errors.empty()) return out;
    std::vector<std::uint8_t> stored = std::move(packed->bytes);
    // Scrambled before the inspection, because describe_package reads bytes in the form a package
    // file has on disk.
    scramble_package_bytes(stored, offset);
    describe_package(stored, offset, source, true, out, theme);
    if (!out.theme) return out;
    out.theme->package_path = held_path(source, generation);
    archive::hold_package_file(out.theme->package_path, std::move(stored));
    return out;
  }
  auto read = files::read_regular_file(source, archive::ArchiveLimits{}.max_total_bytes);
  if (!read) {
    out.errors.push_back(source.string() + ": " + read.problem.reason);
    return out;
  }
  std::vector<std::uint8_t> stored = *read.value;
  describe_package(stored, offset, source, false, out, theme);
  if (!out.theme) return out;
  out.theme->package_path = fs::absolute(source).string();
  // The package's own song, played as the theme's song when no --song is given: the largest audio
  // clip (the theme's song, not its clicks), as `kestrava render` takes it.
  // The report is kept: `song` points into it.
  const archive::Inspection inspected = archive::inspect_package(stored, offset);
  // Strictly larger wins, so a tie keeps the earlier clip: sizes 40, 900, 900 pick the second.
  const archive::InspectedAsset* song = nullptr;
  for (const archive::InspectedAsset& a : inspected.assets)
    if (a.kind == "audio_clip" && (!song || a.size > song->size)) song = &a;
  if (song && song_folder().path().empty()) {
    out.warnings.push_back(source.string() + ": no temporary folder for its song; the preview plays without it");
  } else if (song) {
    const std::string entry = song->path;
    // The inspection above needed the scrambled bytes and the archive reader takes them
    // descrambled, so this has to come after it.
    descramble_package_bytes(stored, offset);
    auto opened = archive::open_theme_package(std::move(stored));
    std::vector<std::uint8_t> bytes = opened ? (*opened)->read_entry(entry) : std::vector<std::uint8_t>{};
    const fs::path to = song_folder().path() / ("theme-song" + fs::path(entry).extension().string());
    std::ofstream file(to, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is buffered, so a write that fails late still shows in the stream state
    // tested next.
    file.close();
    if (!bytes.empty() && file) out.theme->song = to.string();
    else out.warnings.push_back(source.string() + ": its song " + entry + " could not be taken out; the preview plays without it");
  }
  return out;
}

void release_theme_generation(const fs::path& source, int generation) {
  archive::drop_package_file(held_path(source, generation));
}

}  // namespace kestrava::app
