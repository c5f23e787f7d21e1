#pragma once
// Shaders as named C++ kernels: each pass is a function over whole images (for blits and image
// effects), and an element look says how a UI element drawn with the shader's material blends and
// tones. The built-in set is installed in the shader registry at start-up.
#include <functional>
#include <optional>
#include <vector>

#include "engine/raster/blend.h"
#include "engine/raster/element_effects.h"
#include "engine/raster/surface.h"
#include "platform/material.h"
#include "platform/shaders.h"

namespace kestrava::render {

struct PassContext {
  const raster::Surface& source;  // "_MainTex"
  raster::Surface& destination;
  const Material& material;
};
using PassKernel = std::function<void(const PassContext&)>;

struct ElementLook {
  raster::BlendMode blend = raster::BlendMode::normal;
  std::optional<raster::ToneEffect> tone;
  Color tint{1, 1, 1, 1};
};

class KernelShader : public Shader {
 public:
  std::vector<PassKernel> passes;
  std::function<ElementLook(const Material&)> element;  // none: drawn as the UI default
  // Every pass writes every destination pixel from its inputs alone (none blends over it).
  bool passes_overwrite = true;
};

// Shader names installed by install_builtin_shaders().
inline constexpr const char* kUiDefaultShader = "UI/Default";
inline constexpr const char* kGrayscaleShader = "Custom/GrayscaleEffect";
inline constexpr const char* kDistortionShader = "Custom/Distortion";
inline constexpr const char* kBloomShader = "Hidden/VideoBloom";

// Installs (or reinstalls) the built-in shaders: the UI default, grayscale, distortion, the particle
// shaders ("Particles/Alpha Blended" and "Particles/Additive (Soft)" on Android only, their
// "Mobile/Particles/..." forms everywhere) and the five-pass bloom. Also registers the built-in
// material "Materials/GrayscaleEffect".
void install_builtin_shaders();

// How an element with this material looks (the UI default without a kernel shader).
ElementLook element_look(const Material* material);

// A scalar material parameter: the float of that name, else the first component of the vector.
float material_scalar(const Material& m, std::string_view name, float fallback);

}  // namespace kestrava::render
