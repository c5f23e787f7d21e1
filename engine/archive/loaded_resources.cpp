#include "engine/archive/loaded_resources.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/theme_package.h"

namespace kestrava::archive {
namespace {

struct Table {
  std::mutex mutex;
  std::map<std::pair<ResourceOwner, std::string>, AssetRef<Asset>, std::less<>> held;
  std::vector<std::weak_ptr<Asset>> kept;  // everything ever kept, pruned as it expires
  std::size_t alive_at_last_prune = 0;
};

void prune_expired(std::vector<std::weak_ptr<Asset>>& kept) {
  std::erase_if(kept, [](const std::weak_ptr<Asset>& w) { return w.expired(); });
}

Table& table() {
  static Table t;
  return t;
}

}  // namespace

AssetRef<Asset> find_loaded_resource(ResourceOwner owner, std::string_view path) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.held.find(std::pair{owner, std::string(path)});
  return it == t.held.end() ? nullptr : it->second;
}

AssetRef<Asset> keep_loaded_resource(ResourceOwner owner, AssetRef<Asset> asset) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto [it, inserted] = t.held.try_emplace(std::pair{owner, asset->path}, asset);
  if (inserted) {
    // Pruned when it has doubled since, so the list stays within about twice what is alive.
    if (t.kept.size() >= 2 * t.alive_at_last_prune + 64) {
      prune_expired(t.kept);
      t.alive_at_last_prune = t.kept.size();
    }
    t.kept.push_back(it->second);
  }
  return it->second;
}

std::vector<AssetRef<Asset>> forget_loaded_resources(ResourceOwner owner) {
  std::vector<AssetRef<Asset>> dropped;  // handed out, so destructors never run under the lock
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (auto it = t.held.begin(); it != t.held.end();) {
    if (it->first.first == owner) {
      dropped.push_back(std::move(it->second));
      it = t.held.erase(it);
    } else {
      ++it;
    }
  }
  return dropped;
}

std::size_t loaded_resource_count() {
  std::lock_guard lock(table().mutex);
  return table().held.size();
}

std::size_t live_resource_count() {
  std::lock_guard lock(table().mutex);
  prune_expired(table().kept);
  table().alive_at_last_prune = table().kept.size();
  return table().kept.size();
}

std::size_t loaded_resource_count(ResourceOwner owner) {
  std::lock_guard lock(table().mutex);
  std::size_t n = 0;
  for (const auto& [key, asset] : table().held) n += key.first == owner;
  return n;
}

}  // namespace kestrava::archive

namespace kestrava {

std::size_t free_unreferenced_resources() {
  using namespace archive;
  std::size_t freed = 0;
  // Freeing a material can leave its textures unreferenced, so repeat until nothing more goes.
  for (;;) {
    std::vector<AssetRef<Asset>> dropped;
    {
      Table& t = table();
      std::lock_guard lock(t.mutex);
      for (auto it = t.held.begin(); it != t.held.end();) {
        if (it->second.use_count() == 1) {
          dropped.push_back(std::move(it->second));
          it = t.held.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (dropped.empty()) return freed;
    freed += dropped.size();
  }
}

void collect_memory() {
#if defined(__GLIBC__)
  // The allocator keeps freed blocks for reuse (large ones too, once it has raised its mmap threshold).
  malloc_trim(0);
#endif
}

}  // namespace kestrava
