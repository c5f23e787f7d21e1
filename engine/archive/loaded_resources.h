#pragma once
// Every resource loaded from a theme package or the built-ins, held here until freed. The table is
// also the package's cache: loading the same path again gives the same object while it is held.
// "Unreferenced" means only this table holds it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/asset.h"

namespace kestrava::archive {

using ResourceOwner = std::uint64_t;     // a package's serial number
inline constexpr ResourceOwner builtin_owner = 0;

AssetRef<Asset> find_loaded_resource(ResourceOwner owner, std::string_view path);
// Keeps `asset` unless the owner already holds that path; returns the one held.
AssetRef<Asset> keep_loaded_resource(ResourceOwner owner, AssetRef<Asset> asset);
// Drops every resource of the owner (objects still holding one keep it alive); returns them.
std::vector<AssetRef<Asset>> forget_loaded_resources(ResourceOwner owner);
std::size_t loaded_resource_count();
std::size_t loaded_resource_count(ResourceOwner owner);
// Resources ever kept here that are still alive, held here or only elsewhere: what loading has cost
// and not given back yet.
std::size_t live_resource_count();

}  // namespace kestrava::archive
