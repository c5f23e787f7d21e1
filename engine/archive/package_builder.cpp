#include "engine/archive/package_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "common/number_text.h"
#include "engine/archive/archive_path.h"
#include "engine/archive/asset_decoders.h"
#include "engine/archive/content_signature.h"
#include "engine/archive/geometry_range.h"
#include "engine/archive/json_text.h"
#include "engine/archive/package_manifest.h"
#include "engine/archive/builtin_decoders.h"
#include "engine/archive/zip_archive.h"
#include "engine/files/regular_file.h"
#include "platform/material.h"
#include "platform/scene_template.h"
#include "platform/shaders.h"

namespace kestrava::archive {
namespace fs = std::filesystem;
namespace {

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A field of a manifest's asset record, named as the manifest reader names it.
std::string asset_field(std::string_view field) { return "ManifestAsset." + std::string(field); }

bool read_whole_file(const fs::path& path, std::vector<std::uint8_t>& out, std::string& error) {
  // No entry may unpack to more than this, so no file of the folder may be larger.
  auto read = files::read_regular_file(path, ArchiveLimits{}.max_entry_bytes);
  if (!read) {
    error = "cannot be read (" + read.problem.reason + ")";
    return false;
  }
  out = std::move(*read.value);
  return true;
}

// Tells which entries are stored as they are, by kind first and then by extension, since
// compressing them again would gain little. A font in .woff is stored, one in .ttf is compressed.
bool already_compressed(std::string_view kind, std::string_view path) {
  static const std::set<std::string, std::less<>> exts = {".png", ".jpg", ".jpeg", ".webp", ".mp3", ".ogg",
                                                          ".m4a", ".aac", ".flac", ".woff", ".woff2", ".zip"};
  return kind == "texture" || kind == "sprite" || kind == "audio_clip" || exts.count(archive_path_extension(path));
}

std::string_view text_of(const std::vector<std::uint8_t>& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

class Builder {
 public:
  Builder(const fs::path& folder, PackReport& report, const PackOptions& options)
      : folder_(folder), report_(report), options_(options) {}

  Result<PackedArchive> run() {
    using R = Result<PackedArchive>;
    if (!fs::is_directory(folder_)) {
      error(folder_.string(), "", "", "is not a folder");
      return R::failure(first_error());
    }
    if (!read_manifest_file()) return R::failure(first_error());
    // The steps from here on do not return at the first error, so that the report can name many at
    // once; the errors are judged together after check_contents.
    collect_files();
    check_listed_assets();
    add_unlisted_files();
    check_contents();
    if (!report_.errors.empty()) return R::failure(first_error());

    // Starts from the JSON as the theme wrote it and adds the inferred records, so the packed
    // manifest also lists the files the theme's own left out.
    nlohmann::json manifest = manifest_json_;
    for (const nlohmann::json& record : inferred_records_) manifest["assets"].push_back(record);
    std::string text = manifest.dump(2) + "\n";
    std::vector<ZipWriteEntry> entries;
    entries.push_back({std::string(manifest_entry_path), std::vector<std::uint8_t>(text.begin(), text.end()), true});
    for (const ManifestAsset& a : assets_) {
      if (!a.has_entry()) continue;
      entries.push_back({a.path, std::move(contents_[a.path]), !already_compressed(a.kind, a.path)});
    }
    auto zip = write_zip(entries);
    if (!zip) {
      error("", "", "", zip.error());
      return R::failure(first_error());
    }
    report_.asset_count = assets_.size();
    return R(PackedArchive{std::move(*zip), assets_.size()});
  }

 private:
  void error(std::string file, std::string object, std::string field, std::string message) {
    report_.errors.push_back({std::move(file), std::move(object), std::move(field), std::move(message)});
  }
  void warning(std::string file, std::string object, std::string field, std::string message) {
    report_.warnings.push_back({std::move(file), std::move(object), std::move(field), std::move(message)});
  }
  // Needs at least one error. With three in the report, the text is the first one followed by "
  // (and 2 more)".
  std::string first_error() const {
    std::string more = report_.errors.size() > 1 ? " (and " + std::to_string(report_.errors.size() - 1) + " more)" : "";
    return describe(report_.errors.front()) + more;
  }

  bool read_manifest_file() {
    const std::string file(manifest_entry_path);
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!fs::exists(folder_ / file)) {
      error(file, "", "", "missing: every theme folder has a manifest.json at its top (see docs/theme-format.md)");
      return false;
    }
    if (!read_whole_file(folder_ / file, bytes, why)) {
      error(file, "", "", why);
      return false;
    }
    auto json = parse_json_text(text_of(bytes));
    if (!json) {
      error(file, "", "", json.error());
      return false;
    }
    ManifestReading reading = read_manifest(*json);
    for (const ManifestIssue& i : reading.issues) error(file, i.object_path, data::qualified_field(i), i.message);
    manifest_json_ = std::move(*json);
    assets_ = std::move(reading.manifest.assets);
    return reading.issues.empty();
  }

  // Every regular file below the folder, by its path in the package; hidden files and folders are skipped.
  void collect_files() {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder_, fs::directory_options::none, ec), end;
    if (ec) {
      error(folder_.string(), "", "", "cannot be listed (" + ec.message() + ")");
      return;
    }
    for (; it != end; it.increment(ec)) {
      if (ec) {
        error(folder_.string(), "", "", "cannot be listed (" + ec.message() + ")");
        return;
      }
      const fs::path& p = it->path();
      // Without disable_recursion_pending the walk would skip the hidden folder itself but still
      // go down into it.
      if (p.filename().string().rfind('.', 0) == 0) {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      std::error_code same_ec;
      // An output file inside the theme folder, left by an earlier pack, must not be packed into
      // the new one. The error code makes an output that does not exist yet count as no match.
      if (!options_.output.empty() && fs::equivalent(p, options_.output, same_ec)) continue;
      std::string rel = fs::relative(p, folder_).generic_string();
      if (rel == manifest_entry_path) continue;
      if (std::string problem = archive_path_problem(rel); !problem.empty()) {
        error(rel, "", "", "cannot go into a package: " + problem);
        continue;
      }
      files_.insert(rel);
    }
  }

  // Compares the manifest's list with the files found. A missing or surplus file is an error; a
  // shader missing on a platform is only a warning.
  void check_listed_assets() {
    const std::string file(manifest_entry_path);
    bool shaders_known = !installed_shader_names(ShaderPlatform::desktop).empty() ||
                         !installed_shader_names(ShaderPlatform::android).empty();
    for (const ManifestAsset& a : assets_) {
      bool present = files_.count(a.path) > 0;
      if (a.has_entry() && !present)
        error(file, a.path, asset_field("path"), "no such file in the theme folder");
      if (!a.has_entry() && present)
        error(file, a.path, asset_field("path"),
              "a " + a.kind + (a.kind == "sprite" ? " cut from a texture" : "") +
                  " is described by the manifest alone, but a file has this path; give it another path");
      // With no shader installed at all (a tool run without the renderer) there is nothing to tell.
      if (a.kind == "material" && !a.material.shader.empty() && shaders_known) {
        bool desktop = find_shader(a.material.shader, ShaderPlatform::desktop) != nullptr;
        bool android = find_shader(a.material.shader, ShaderPlatform::android) != nullptr;
        if (!desktop || !android)
          warning(file, a.path, asset_field("shader"),
                  in_quotes(a.material.shader) + " is not installed on " +
                      (!desktop && !android ? "any platform" : !desktop ? "desktop" : "android") +
                      "; the material keeps the name");
      }
    }
  }

  // Gives each unlisted file a record of its inferred kind. The record is read back through
  // read_manifest, in a small manifest of its own, so that it meets the same rules as a listed
  // one. files_ is sorted, so the order of the added records does not depend on how the disk lists
  // the files.
  void add_unlisted_files() {
    std::set<std::string> listed;
    for (const ManifestAsset& a : assets_) listed.insert(a.path);
    for (const std::string& path : files_) {
      if (listed.count(path)) continue;
      nlohmann::json record = {{"path", path}, {"kind", std::string(inferred_asset_kind(path))}};
      ManifestReading reading = read_manifest(nlohmann::json{
          {"format", manifest_format_name}, {"version", manifest_version}, {"assets", nlohmann::json::array({record})}});
      if (!reading.issues.empty() || reading.manifest.assets.size() != 1) {
        error(path, "", "", "cannot be listed: " + describe(reading.issues.front()));
        continue;
      }
      inferred_records_.push_back(record);
      assets_.push_back(std::move(reading.manifest.assets.front()));
    }
  }

  // Looks an asset up through an index that is rebuilt when the number of assets has changed,
  // which is enough because assets_ only grows once it is read. The index keeps positions, not
  // pointers, since a growing vector moves its elements. Null when no asset has the path.
  const ManifestAsset* find(std::string_view path) {
    if (by_path_.size() != assets_.size()) {
      by_path_.clear();
      for (std::size_t i = 0; i < assets_.size(); ++i) by_path_.emplace(assets_[i].path, i);
    }
    auto it = by_path_.find(path);
    return it == by_path_.end() ? nullptr : &assets_[it->second];
  }

  // Reads each file once and checks it against its kind; decoders registered for a kind check it fully.
  void check_contents() {
    std::size_t total = 0, done = 0;
    for (const ManifestAsset& a : assets_) total += a.has_entry();
    for (const ManifestAsset& a : assets_) {
      if (!a.has_entry()) continue;
      std::vector<std::uint8_t> bytes;
      std::string why;
      if (!read_whole_file(folder_ / a.path, bytes, why)) {
        error(a.path, "", "", why);
        continue;
      }
      std::span<const std::uint8_t> first(bytes.data(), std::min(bytes.size(), signature_bytes));
      if (std::string problem = content_kind_problem(a.kind, first); !problem.empty())
        error(a.path, "", "", "listed as " + a.kind + " but " + problem);
      contents_[a.path] = std::move(bytes);
      if (options_.progress) options_.progress(++done, total, a.path);
    }
    // The checks below take the bytes to be present and of the right kind; after an error here
    // they would mostly report its consequences.
    if (!report_.errors.empty()) return;

    for (const ManifestAsset& a : assets_) {
      if (a.kind == "sprite") check_sprite(a);
      if (a.kind == "animation_clip" || a.kind == "animator_controller") {
        // With a decoder registered, decode below checks the file in full; without one, being
        // valid JSON is all that is asked.
        if (!find_asset_decoder(a.kind))
          if (auto json = parse_json_text(text_of(contents_[a.path])); !json) error(a.path, "", "", json.error());
      }
    }
    if (!report_.errors.empty()) return;
    for (const ManifestAsset& a : assets_) decode(a, 0);
  }

  // Checks the rectangle and borders against the size in the image's header. A sprite that names
  // no texture is its own image file.
  void check_sprite(const ManifestAsset& a) {
    const std::string& image_path = a.sprite.texture.empty() ? a.path : a.sprite.texture;
    auto size = image_size(contents_[image_path]);
    if (!size) {
      error(image_path, "", "", "the image size cannot be read (damaged PNG or JPEG)");
      return;
    }
    float width = static_cast<float>(size->width), height = static_cast<float>(size->height);
    if (a.sprite.rect) {
      const auto& r = *a.sprite.rect;
      // The rectangle is x, y, width, height: on an image 64 pixels wide, x 40 and width 32 reach
      // 72 and are refused.
      if (r[0] + r[2] > width || r[1] + r[3] > height) {
        error(std::string(manifest_entry_path), a.path, asset_field("rect"),
              "the rectangle goes outside the " + std::to_string(size->width) + " x " + std::to_string(size->height) +
                  " image " + in_quotes(image_path));
        return;
      }
      width = r[2];
      height = r[3];
    }
    const auto& b = a.sprite.border;
    // Measured against the rectangle when there is one: in a sprite 32 pixels wide, a first and
    // third border of 20 and 16 add up to 36 and are refused.
    if (b[0] + b[2] > width || b[1] + b[3] > height)
      error(std::string(manifest_entry_path), a.path, asset_field("border"),
            "the borders are wider or taller than the sprite's " + float_text(width) + " x " +
                float_text(height) + " pixels");
  }

  // An asset as loading would make it, for references to it: decoded where a decoder exists,
  // otherwise bytes of its kind (which is what loading gives too).
  Result<AssetRef<Asset>> asset_for(std::string_view path, int depth) {
    using R = Result<AssetRef<Asset>>;
    const ManifestAsset* other = find(path);
    // The depth limit ends references that go round in a circle: decode calls asset_for for what
    // an asset names, and asset_for calls decode one level deeper.
    if (!other || depth > 8) return R::failure("the package has no asset " + in_quotes(path));
    if (AssetRef<Asset> got = decode(*other, depth + 1)) return got;
    // decode gives null both for an asset that failed and for a kind without a decoder. failed_
    // tells them apart, and only the second becomes an empty BytesAsset.
    if (failed_.count(other->path)) return R::failure(in_quotes(path) + " does not load");
    return R(std::make_shared<BytesAsset>(other->kind, std::vector<std::uint8_t>{}));
  }

  // Runs the kind's decoder, so that what would fail at load fails here. Templates are read through
  // the component registry: every class, field and reference is checked, each problem reported.
  AssetRef<Asset> decode(const ManifestAsset& a, int depth) {
    if (auto it = decoded_.find(a.path); it != decoded_.end()) return it->second;
    if (failed_.count(a.path)) return nullptr;
    bool built_in = a.kind == "material" || a.kind == "template" || a.kind == "sprite";
    if (!find_asset_decoder(a.kind) && !built_in) return nullptr;
    std::span<const std::uint8_t> bytes;
    if (a.has_entry()) bytes = contents_[a.path];
    if (a.kind == "template" && !find_asset_decoder(a.kind)) {
      failed_.insert(a.path);  // until it proves fine; a template naming itself is then an error
      auto problems = template_problems(a.path, text_of(contents_[a.path]),
                                        [&](std::string_view path) -> AssetRef<Asset> {
                                          auto asset = asset_for(path, depth);
                                          return asset ? *asset : nullptr;
                                        });
      for (const std::string& p : problems) error(a.path, "", "", p);
      if (!problems.empty()) return nullptr;
      failed_.erase(a.path);
    }
    AssetDecodeInput input{a, bytes, [&](std::string_view path) { return asset_for(path, depth); }};
    auto result = decode_asset(input);
    std::string file = a.has_entry() ? a.path : std::string(manifest_entry_path);
    std::string object = a.has_entry() ? "" : a.path;
    if (!result) {
      failed_.insert(a.path);
      error(file, object, "", result.error());
      return nullptr;
    }
    decoded_[a.path] = *result;
    warn_about_geometry(a, **result);
    if (const auto* tpl = dynamic_cast<const SceneTemplate*>(result->get()); tpl && options_.template_check)
      options_.template_check(a.path, *tpl, report_);
    return *result;
  }

  void warn_about_geometry(const ManifestAsset& a, const Asset& asset) {
    std::vector<GeometryIssue> issues;
    // Goes by the type of the decoded object, not by the kind; an object of another type gives no
    // warnings.
    if (const auto* tpl = dynamic_cast<const SceneTemplate*>(&asset); tpl && tpl->root)
      issues = template_geometry_issues(*tpl->root);
    else if (const auto* clip = dynamic_cast<const AnimationClip*>(&asset))
      issues = clip_geometry_issues(*clip);
    for (GeometryIssue& i : issues) warning(a.path, std::move(i.object_path), std::move(i.field), std::move(i.message));
  }

  fs::path folder_;
  PackReport& report_;
  const PackOptions& options_;
  nlohmann::json manifest_json_;
  // Complete before check_contents starts and not to be grown after that: its loops, find and
  // decode hold references to the elements.
  std::vector<ManifestAsset> assets_;
  std::vector<nlohmann::json> inferred_records_;
  std::set<std::string> files_;
  // File bytes by package path. Decoding works on views into them, so they stay in place until run
  // moves them into the zip entries.
  std::map<std::string, std::vector<std::uint8_t>> contents_;
  std::map<std::string, AssetRef<Asset>> decoded_;
  // Assets that did not decode, and templates whose check is still going on.
  std::set<std::string> failed_;
  std::map<std::string, std::size_t, std::less<>> by_path_;
};

}  // namespace

// Joins the parts that are not empty: file "a.json" and message "is bad", with no object or field,
// give "a.json: is bad".
std::string describe(const PackIssue& issue) {
  std::string s;
  for (const std::string* part : {&issue.file, &issue.object_path, &issue.field})
    if (!part->empty()) s += *part + ": ";
  return s + issue.message;
}

// The kind comes from the extension alone. A .json file becomes "file", so templates and animation
// clips have to be listed in the manifest to be treated as such.
std::string_view inferred_asset_kind(std::string_view path) {
  std::string ext = archive_path_extension(path);
  if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") return "texture";
  if (ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".woff" || ext == ".woff2") return "font";
  if (ext == ".mp3" || ext == ".ogg" || ext == ".wav" || ext == ".m4a" || ext == ".aac" || ext == ".flac")
    return "audio_clip";
  return "file";
}

Result<PackedArchive> build_package_archive(const fs::path& folder, PackReport& report, const PackOptions& options) {
  return Builder(folder, report, options).run();
}

// Puts the bytes into a temporary file and renames it over `out`, so a reader finds either the old
// file or the whole new one. Returns an empty string on success, otherwise the problem, with the
// temporary file removed.
std::string write_file_atomically(const fs::path& out, const std::vector<std::uint8_t>& bytes) {
  static std::atomic<unsigned> serial{0};
  fs::path dir = out.parent_path().empty() ? fs::path(".") : out.parent_path();
  if (!fs::is_directory(dir)) return "the folder " + dir.string() + " does not exist";
  // In the target's own folder, since rename cannot move a file between file systems. The process
  // id and the serial keep writers apart, and the leading dot makes collect_files skip a leftover.
  fs::path temp = dir / ("." + out.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                         std::to_string(serial.fetch_add(1)));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot write in " + dir.string() + " (" + std::strerror(errno) + ")";
  std::size_t done = 0;
  // write may take fewer bytes than it is given, so each round goes on from what is done.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close and unlink can change errno.
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return "cannot write " + out.string() + " (" + why + ")";
    }
    done += static_cast<std::size_t>(n);
  }
  // Flushed to disk before the rename, so that a crash does not leave the final name on a file
  // whose data never arrived.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot finish writing " + out.string() + " (" + why + ")";
  }
  if (std::rename(temp.c_str(), out.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot put " + out.string() + " in place (" + why + ")";
  }
  return {};
}

// `out` is not touched unless the whole build succeeded. In the report, written and package_bytes
// are set only once the file is in place, while asset_count can be set even when writing failed.
PackReport pack_theme_folder(const fs::path& folder, const fs::path& out, const PackOptions& options) {
  PackReport report;
  PackOptions with_output = options;
  // Set on a copy of the options, so that collect_files can leave the output file out.
  with_output.output = out;
  auto archive = build_package_archive(folder, report, with_output);
  if (!archive) return report;
  scramble_package_bytes(archive->bytes, options.offset);
  if (std::string why = write_file_atomically(out, archive->bytes); !why.empty()) {
    report.errors.push_back({out.string(), "", "", why});
    return report;
  }
  report.package_bytes = archive->bytes.size();
  report.written = true;
  return report;
}

}  // namespace kestrava::archive
