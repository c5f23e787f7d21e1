#pragma once
// The asset archive loader: theme packages loaded from bytes in memory, on a worker thread, with their
// templates and assets loaded by name; releasing them; freeing resources nothing references; and the
// application's built-in resources by path. The bytes given here are the archive itself: the caller
// has already added the package scramble offset (platform/package_scramble.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/async_job.h"
#include "platform/asset.h"
#include "platform/scene_template.h"

namespace kestrava {

class Material;

class ThemePackage;
using ThemePackageRef = std::shared_ptr<ThemePackage>;
// Jobs a frame routine waits on (`co_await job`); once done, result() holds the value, or is empty
// with error() saying why.
using PackageLoad = Job<ThemePackageRef>;
using TemplateLoad = Job<AssetRef<SceneTemplate>>;
using AssetLoad = Job<AssetRef<Asset>>;

// An asset or entry that cannot be had from a package; what() names it and says why.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ThemePackage {
 public:
  struct State;
  explicit ThemePackage(std::shared_ptr<State> state);
  ~ThemePackage();

  // The package's own name (from its manifest; may be empty).
  const std::string& name() const;

  // Loads the scene-object template called `name` (its name or its path). The job fails when the
  // package has no template of that name (also when another kind of asset has that name) or its
  // scene data is bad; error() then says which file, object path and field.
  std::shared_ptr<TemplateLoad> load_template_async(std::string_view name);
  // Any asset by its path in the package or by its name; `kind` ("" for any) narrows the search.
  std::shared_ptr<AssetLoad> load_asset_async(std::string_view name_or_path, std::string_view kind = {});
  // The same, on the calling thread; never null. Throws PackageError.
  AssetRef<Asset> load_asset(std::string_view name_or_path, std::string_view kind = {});

  // Every material of the package, in the package's order (loaded if not yet). A material that
  // cannot be loaded is left out and named in *errors.
  std::vector<AssetRef<Material>> materials(std::vector<std::string>* errors = nullptr);

  // The stored bytes of an entry by its path, whatever its kind (on any thread). Throws PackageError
  // when there is no such entry, it is damaged or the package was released.
  std::vector<std::uint8_t> read_entry(std::string_view path) const;

  // Paths of the package's assets in order, of one kind or of all.
  std::vector<std::string> asset_paths(std::string_view kind = {}) const;

  // Closes the package. With loaded objects: the resources loaded from it are dropped as well, so the
  // engine no longer holds them, and its templates' trees are destroyed (copies already made stay;
  // an asset that something still references stays alive for it, never dangling). Without: they
  // stay loaded, for the template just taken and its copies. Loads begun afterwards (or still
  // running) fail. Releasing twice does nothing. Main thread only.
  void release(bool with_loaded_objects);
  bool is_released() const;

  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// The whole theme package file at `path`, as stored (still scrambled). Only a regular file (after
// following links) is read, and none larger than a package may be (the archive limits). Throws
// PackageError: Could not read file "PATH": why.
std::vector<std::uint8_t> read_package_file(const std::string& path);

// Opens the archive on the load worker; the job ends with the package or with why the bytes are not a
// usable package (empty, not a zip, damaged, refused paths or sizes, a manifest that does not match).
std::shared_ptr<PackageLoad> load_package_from_bytes_async(std::vector<std::uint8_t> bytes);

// A theme that could not be had from its package file: the package did not open, or its template
// (or an asset the template uses) did not load. `reason` is the loader's own: which entry and what
// is wrong with it.
struct ThemeLoadFailure {
  std::string package;        // the package file's path
  std::string template_name;  // the template asked for; empty when the package itself did not open
  std::string reason;
};
// The whole text of a failure: "template NAME: REASON", or the reason alone without a template.
std::string describe(const ThemeLoadFailure& failure);
// Hands a failed theme load to the engine: the engine log gets "PACKAGE: " and the text, and whoever
// drives the engine (a host session) learns it as a value. Main thread.
void report_theme_load_failure(const ThemeLoadFailure& failure);

// Frees every loaded resource that only the engine still holds; returns how many were freed.
std::size_t free_unreferenced_resources();
// A full memory collection: hands memory freed so far back to the system.
void collect_memory();

// Built-in resources by path ("Materials/GrayscaleEffect"): the engine modules that own them register a
// maker at start-up; loading gives the same object while it is held. Null when none is registered.
void register_builtin_resource(std::string path, std::function<AssetRef<Asset>()> make);
void unregister_builtin_resource(std::string_view path);
AssetRef<Asset> load_builtin_resource(std::string_view path);

}  // namespace kestrava
