// The image-effect base: support check, material preparation from a shader, auto-disable report.
#include "common/log.h"
#include "engine/render/kernel_shader.h"
#include "platform/rendering.h"

namespace kestrava {

void ImageEffectBase::on_enable() { isSupported = true; }

void ImageEffectBase::on_start() { CheckResources(); }

bool ImageEffectBase::CheckResources() { return CheckSupport(false); }

// Each call overwrites isSupported, including a false left by an earlier failed check. Half-float
// targets are required only when needHdr is set.
bool ImageEffectBase::CheckSupport(bool, bool needHdr) {
  isSupported = rendering::supports_image_effects() &&
                (!needHdr || rendering::supports_render_texture_format(RenderTextureFormat::ARGBHalf));
  return isSupported;
}

// Returns null on both failures, but they differ: a missing shader also disables the effect, while
// an unsupported one only clears isSupported.
AssetRef<Material> ImageEffectBase::CheckShaderAndCreateMaterial(const AssetRef<Shader>& shader,
                                                                  const AssetRef<Material>& current) {
  if (!shader) {
    engine_log::write("Missing shader in " + class_name() + " on " + object().name());
    isSupported = false;
    set_enabled(false);
    return nullptr;
  }
  // Shaders are compared by identity. Reusing the material keeps the values already set on it; a
  // changed shader gets a new material with none of them, so callers must set their properties
  // again.
  if (current && current->shader() == shader) return current;
  // Only kernel shaders run here; any other shader object is one this device cannot run.
  if (!rendering::is_shader_supported(shader.get())) {
    engine_log::write("The shader " + shader->name + " on effect " + class_name() + " is not supported on this platform!");
    isSupported = false;
    return nullptr;
  }
  auto m = std::make_shared<Material>();
  m->name = shader->name;
  m->path = "runtime:material";
  m->set_shader(shader);
  return m;
}

void ImageEffectBase::ReportAutoDisable() {
  engine_log::write("The image effect " + class_name() + " on " + object().name() +
                    " has been disabled as it's not supported on the current platform.");
  set_enabled(false);
}

}  // namespace kestrava
