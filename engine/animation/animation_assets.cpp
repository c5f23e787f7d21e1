/*
 * Turns the JSON entries of two asset kinds into animation assets. Each decoder parses the bytes,
 * hands the JSON to the matching parser and turns an AnimationDataError into a failed result. A
 * controller names its clips by path, so its decoder also supplies a resolver that loads them
 * through the same decode input.
 */
#include "engine/animation/animation_registration.h"

#include "engine/animation/animation_data.h"
#include "engine/archive/asset_decoders.h"
#include "engine/archive/json_text.h"

namespace kestrava::animation {

namespace {

using DecodeResult = archive::Result<AssetRef<Asset>>;

// Joins the separate problems with "; ", since the exception's own text puts each on a new line.
std::string one_line(const AnimationDataError& e) {
  std::string s;
  for (const auto& p : e.problems) s += (s.empty() ? "" : "; ") + p;
  return s;
}

archive::Result<Json> read_json(const archive::AssetDecodeInput& in) {
  return archive::parse_json_text(std::string_view(reinterpret_cast<const char*>(in.bytes.data()), in.bytes.size()));
}

DecodeResult decode_clip(const archive::AssetDecodeInput& in) {
  auto json = read_json(in);
  if (!json) return DecodeResult::failure(json.error());
  try {
    return DecodeResult(AssetRef<Asset>(parse_animation_clip(*json)));
  } catch (const AnimationDataError& e) {
    return DecodeResult::failure(one_line(e));
  }
}

DecodeResult decode_controller(const archive::AssetDecodeInput& in) {
  auto json = read_json(in);
  if (!json) return DecodeResult::failure(json.error());
  using ClipResult = archive::Result<AssetRef<AnimationClip>>;
  // Holds the input by reference, which is enough because the parser calls it only before this
  // decoder returns.
  ClipResolver clips = [&in](std::string_view path) -> ClipResult {
    auto any = in.load(path);
    if (!any) return ClipResult::failure(any.error());
    // A path may lead to another kind of asset; the cast then gives null and the failure names the
    // kind found.
    auto clip = std::dynamic_pointer_cast<AnimationClip>(*any);
    if (!clip)
      return ClipResult::failure("\"" + std::string(path) + "\" is a " + std::string((*any)->asset_kind()) +
                                 ", not an animation_clip");
    return clip;
  };
  try {
    return DecodeResult(AssetRef<Asset>(parse_animator_controller(*json, clips)));
  } catch (const AnimationDataError& e) {
    return DecodeResult::failure(one_line(e));
  }
}

}  // namespace

void register_animation_decoders() {
  archive::register_asset_decoder("animation_clip", decode_clip);
  archive::register_asset_decoder("animator_controller", decode_controller);
}

}  // namespace kestrava::animation
