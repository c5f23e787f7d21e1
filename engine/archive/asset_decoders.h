#pragma once
// Asset decoding by kind. Engine modules register a decoder for the kinds they own (textures and
// sprites: the renderer; audio clips: the audio module; animation clips and controllers: the animator)
// from their start-up function. A kind without a decoder loads as a BytesAsset holding the entry.
// Decoders run on the package load worker thread: they must only read their input and shared
// immutable state. The packer runs them too, so a decoder's error is also a packing error.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/archive/result.h"
#include "platform/asset.h"

namespace kestrava::archive {

struct ManifestAsset;

struct AssetDecodeInput {
  const ManifestAsset& record;            // path, kind, name, sprite/material metadata, options
  std::span<const std::uint8_t> bytes;    // the entry; empty for assets without one (materials, atlas sprites)
  // Another asset of the same package by path, decoded (and shared) as usual, or why it cannot be
  // loaded. Used for a sprite's texture and a material's textures.
  std::function<Result<AssetRef<Asset>>(std::string_view path)> load;
};

using AssetDecoder = std::function<Result<AssetRef<Asset>>(const AssetDecodeInput&)>;

// Replaces any earlier decoder of the kind. The decoder sets no name or path: the loader does.
void register_asset_decoder(std::string kind, AssetDecoder decoder);
void unregister_asset_decoder(std::string_view kind);
// Null if none (the caller then keeps the bytes).
AssetDecoder find_asset_decoder(std::string_view kind);

// A package file whose kind has no decoder: its bytes, as stored.
class BytesAsset : public Asset {
 public:
  BytesAsset(std::string kind, std::vector<std::uint8_t> data) : bytes(std::move(data)), kind_(std::move(kind)) {}
  std::string_view asset_kind() const override { return kind_; }
  std::vector<std::uint8_t> bytes;

 private:
  std::string kind_;
};

// Decodes one asset: its kind's decoder, else the built-in one (templates, materials, sprites), else
// a copy of the bytes.
Result<AssetRef<Asset>> decode_asset(const AssetDecodeInput& input);
// True when decode_asset would do more than keep the bytes (callers then hand the bytes over instead).
bool kind_is_decoded(std::string_view kind);

}  // namespace kestrava::archive
