#pragma once
// Assets: textures, sprites, fonts, audio clips, materials, animation clips and controllers, templates.
// The engine owns them (theme packages, built-in resources); components hold shared references and
// scene data names them by their path inside the package.
#include <memory>
#include <string>
#include <string_view>

namespace kestrava {

class Asset {
 public:
  virtual ~Asset() = default;
  // The kind's name as scene data and packages spell it ("texture", "sprite", "audio_clip", ...).
  virtual std::string_view asset_kind() const = 0;

  std::string name;  // file name without folder and extension
  std::string path;  // path inside its package (or "builtin:..." for built-in resources)
};

template <class T>
using AssetRef = std::shared_ptr<T>;

}  // namespace kestrava
