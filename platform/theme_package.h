#pragma once
// The asset archive loader: theme packages loaded from bytes in memory, on a worker thread, with their
// templates and assets loaded by name; releasing them; freeing resources nothing references; and the
// application's built-in resources by path. The bytes given here are the archive itself: the caller
// has already added the package scramble offset (platform/package_scramble.h).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asset.h"

namespace kestrava {

class Material;

// A job run off the main thread; frame routines wait until is_done() and then read the result.
class AsyncJob {
 public:
  virtual ~AsyncJob() = default;
  virtual bool is_done() const = 0;
};

// A load's outcome: after is_done(), result() is the value (null on failure) and error() says why it
// failed. The worker calls finish() once; reading before is_done() is not allowed.
template <class T>
class LoadJob final : public AsyncJob {
 public:
  bool is_done() const override { return done_.load(std::memory_order_acquire); }
  const T& result() const { return result_; }
  const std::string& error() const { return error_; }
  // Blocks until done (tools and tests; a frame routine waits between frames instead).
  void wait() const { done_.wait(false, std::memory_order_acquire); }

  void finish(T result, std::string error) {
    result_ = std::move(result);
    error_ = std::move(error);
    done_.store(true, std::memory_order_release);
    done_.notify_all();
  }

 private:
  std::atomic<bool> done_{false};
  T result_{};
  std::string error_;
};

class ThemePackage;
using ThemePackageRef = std::shared_ptr<ThemePackage>;
using PackageLoad = LoadJob<ThemePackageRef>;
using AssetLoad = LoadJob<AssetRef<Asset>>;

class ThemePackage {
 public:
  struct State;
  explicit ThemePackage(std::shared_ptr<State> state);
  ~ThemePackage();

  // The package's own name (from its manifest; may be empty).
  const std::string& name() const;

  // Loads the scene-object template called `name`. The result is null (with the reason in error())
  // when the package has no template of that name, also when another kind of asset has that name.
  std::shared_ptr<AssetLoad> load_template_async(std::string_view name);
  // Any asset by its path in the package or by its name; `kind` ("" for any) narrows the search.
  std::shared_ptr<AssetLoad> load_asset_async(std::string_view name_or_path, std::string_view kind = {});
  // The same, on the calling thread. Null with the reason in *error.
  AssetRef<Asset> load_asset(std::string_view name_or_path, std::string_view kind = {}, std::string* error = nullptr);

  // Every material of the package, in the package's order (loaded if not yet). A material that
  // cannot be loaded is left out and named in *errors.
  std::vector<AssetRef<Material>> materials(std::vector<std::string>* errors = nullptr);

  // Paths of the package's assets in order, of one kind or of all.
  std::vector<std::string> asset_paths(std::string_view kind = {}) const;

  // Closes the package. With loaded objects: the resources loaded from it are dropped as well, so the
  // engine no longer holds them (objects that still reference one keep it alive, never dangling).
  // Without: they stay loaded, for the template just taken and its copies. Loads begun afterwards
  // (or still running) end with an error. Releasing twice does nothing.
  void release(bool with_loaded_objects);
  bool is_released() const;

  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// Opens the archive on the load worker; the job ends with the package or with why the bytes are not a
// usable package (empty, not a zip, damaged, refused paths or sizes, a manifest that does not match).
std::shared_ptr<PackageLoad> load_package_from_bytes_async(std::vector<std::uint8_t> bytes);

// Frees every loaded resource that only the engine still holds; returns how many were freed.
std::size_t free_unreferenced_resources();

// Built-in resources by path ("Materials/GrayscaleEffect"): the engine modules that own them register a
// maker at start-up; loading gives the same object while it is held. Null when none is registered.
void register_builtin_resource(std::string path, std::function<AssetRef<Asset>()> make);
void unregister_builtin_resource(std::string_view path);
AssetRef<Asset> load_builtin_resource(std::string_view path);

}  // namespace kestrava
