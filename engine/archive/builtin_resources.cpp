/*
 * Makes built-in resources on demand, from functions registered by path. A load looks first in the
 * table of loaded resources, under builtin_owner, and runs the maker when nothing is held there.
 * Registering or removing a maker leaves an object that is already held as it is.
 */
#include <map>
#include <mutex>

#include "engine/archive/archive_path.h"
#include "engine/archive/loaded_resources.h"
#include "platform/theme_package.h"

namespace kestrava {
namespace {

struct Makers {
  std::mutex mutex;
  std::map<std::string, std::function<AssetRef<Asset>()>, std::less<>> by_path;
};

Makers& makers() {
  static Makers m;
  return m;
}

std::string builtin_asset_path(std::string_view path) { return "builtin:" + std::string(path); }

}  // namespace

void register_builtin_resource(std::string path, std::function<AssetRef<Asset>()> make) {
  std::lock_guard lock(makers().mutex);
  makers().by_path[std::move(path)] = std::move(make);
}

void unregister_builtin_resource(std::string_view path) {
  std::lock_guard lock(makers().mutex);
  if (auto it = makers().by_path.find(path); it != makers().by_path.end()) makers().by_path.erase(it);
}

AssetRef<Asset> load_builtin_resource(std::string_view path) {
  std::string key = builtin_asset_path(path);
  if (AssetRef<Asset> held = archive::find_loaded_resource(archive::builtin_owner, key)) return held;
  std::function<AssetRef<Asset>()> make;
  {
    std::lock_guard lock(makers().mutex);
    auto it = makers().by_path.find(path);
    if (it == makers().by_path.end()) return nullptr;
    // Copied so that the maker runs outside the lock; a maker that loads another built-in would
    // otherwise lock the same mutex twice.
    make = it->second;
  }
  AssetRef<Asset> made = make();
  if (!made) return nullptr;
  made->path = key;
  if (made->name.empty()) made->name = archive::archive_path_stem(path);
  // If two threads made the same path at once, both get the object that was kept first.
  return archive::keep_loaded_resource(archive::builtin_owner, std::move(made));
}

}  // namespace kestrava
