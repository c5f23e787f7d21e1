/*
 * Keeps decoders in a map by kind behind one mutex; a registered decoder wins over the built-in
 * ones, and a kind with neither keeps its bytes.
 */
#include "engine/archive/asset_decoders.h"

#include <map>
#include <mutex>

#include "engine/archive/builtin_decoders.h"
#include "engine/archive/package_manifest.h"

namespace kestrava::archive {
namespace {

struct Decoders {
  std::mutex mutex;
  std::map<std::string, AssetDecoder, std::less<>> by_kind;
};

Decoders& decoders() {
  static Decoders d;
  return d;
}

}  // namespace

void register_asset_decoder(std::string kind, AssetDecoder decoder) {
  std::lock_guard lock(decoders().mutex);
  decoders().by_kind[std::move(kind)] = std::move(decoder);
}

void unregister_asset_decoder(std::string_view kind) {
  std::lock_guard lock(decoders().mutex);
  if (auto it = decoders().by_kind.find(kind); it != decoders().by_kind.end()) decoders().by_kind.erase(it);
}

// Returns a copy, so the lock is released before the decoder runs: a decoder may load other assets
// through `in.load` without locking the mutex twice.
AssetDecoder find_asset_decoder(std::string_view kind) {
  std::lock_guard lock(decoders().mutex);
  auto it = decoders().by_kind.find(kind);
  return it == decoders().by_kind.end() ? AssetDecoder{} : it->second;
}

bool kind_is_decoded(std::string_view kind) {
  // These three kinds must match the built-in branches of `decode_asset`.
  return kind == "material" || kind == "template" || kind == "sprite" || find_asset_decoder(kind);
}

Result<AssetRef<Asset>> decode_asset(const AssetDecodeInput& in) {
  using R = Result<AssetRef<Asset>>;
  if (AssetDecoder decoder = find_asset_decoder(in.record.kind)) {
    R result = decoder(in);
    // A success holding null becomes a failure here, so callers need not test for it.
    if (result && !*result) return R::failure("the " + in.record.kind + " decoder produced nothing");
    return result;
  }
  if (in.record.kind == "material") return decode_material(in);
  if (in.record.kind == "template") return decode_template(in);
  if (in.record.kind == "sprite") return decode_sprite(in);
  // Copied because the span does not own its bytes.
  return R(std::make_shared<BytesAsset>(in.record.kind, std::vector<std::uint8_t>(in.bytes.begin(), in.bytes.end())));
}

}  // namespace kestrava::archive
