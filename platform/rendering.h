#pragma once
// Rendering: cameras and their targets, render textures (pooled temporary targets included),
// copying images through material passes, the image-effect base, the screen's last frame, and the
// immediate-mode GUI drawn in the GUI pass. The engine's renderer draws; components only set state.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/vector_math.h"
#include "platform/asset.h"
#include "platform/component_registry.h"
#include "platform/material.h"
#include "platform/scene.h"
#include "platform/shaders.h"

namespace kestrava {

enum class RenderTextureFormat { ARGB32, ARGBHalf };
enum class FilterMode { Point, Bilinear };
enum class TextureWrapMode { Repeat, Clamp };

// An image the renderer draws into (a camera's target, an image effect's work image) and that UI
// raw images can show. Premultiplied RGBA, RGBA8 or half-float.
class RenderTexture : public Asset {
 public:
  std::string_view asset_kind() const override { return "render_texture"; }
  int width = 0, height = 0;
  int depth = 0;  // requested depth-buffer bits (0: none); the 2D renderer keeps none
  RenderTextureFormat format = RenderTextureFormat::ARGB32;
  FilterMode filterMode = FilterMode::Bilinear;
  TextureWrapMode wrapMode = TextureWrapMode::Clamp;
  std::shared_ptr<void> renderer_data;  // the pixels; opaque to everything but the renderer
};

enum class CameraClear { SolidColor, Depth, Nothing };

class Camera : public Component {
 public:
  bool orthographic = true;
  float orthographicSize = 640;  // half the view height in scene units
  float depth = 0;               // cameras render in increasing depth
  CameraClear clearFlags = CameraClear::SolidColor;
  Color backgroundColor{0, 0, 0, 1};
  AssetRef<RenderTexture> targetTexture;  // none: the screen
};

// The standard image-effect base: a component on a camera that receives, after the camera has
// rendered, the rendered image (source) and the image to produce (destination).
class ImageEffectBase : public Component {
 public:
  void on_enable() override;  // sets the supported flag
  void on_start() override;   // CheckResources once

  // The effect's frame: read source, write destination (every effect must write destination).
  virtual void render_image_effect(RenderTexture& source, RenderTexture& destination) = 0;
  // Prepares materials; returns whether the effect can run. The base checks image-effect support.
  virtual bool CheckResources();

  bool isSupported = true;

 protected:
  // Support check: records in isSupported whether the device runs the effect with these needs.
  bool CheckSupport(bool needDepth, bool needHdr = false);
  // The current material when it already uses `shader`, else a new material made from it. None, and
  // the effect switched off (isSupported false), when the shader is missing or not supported.
  AssetRef<Material> CheckShaderAndCreateMaterial(const AssetRef<Shader>& shader, const AssetRef<Material>& current);
  // Writes the warning that the effect has been disabled on this device, and switches it off.
  void ReportAutoDisable();
};

namespace rendering {

// ---- Images -----------------------------------------------------------------------------------
// A render texture of any size (1 .. 16384 a side; throws std::invalid_argument otherwise).
AssetRef<RenderTexture> create_render_texture(int width, int height, int depth = 0,
                                              RenderTextureFormat format = RenderTextureFormat::ARGB32);
// A temporary target from the pool (cleared to transparent), to be returned within the frame.
AssetRef<RenderTexture> get_temporary(int width, int height, int depth = 0,
                                      RenderTextureFormat format = RenderTextureFormat::ARGB32);
void release_temporary(const AssetRef<RenderTexture>& texture);
// Temporary targets currently taken (tests and diagnostics); taken ones still out at the end of a
// frame are logged and reclaimed.
int temporaries_in_use();

bool supports_image_effects();
bool supports_render_texture_format(RenderTextureFormat format);
// Whether this device runs the shader (the renderer's kernel shaders; none is false).
bool is_shader_supported(const Shader* shader);

// Plain copy (resampled when sizes differ).
void blit(const RenderTexture& source, RenderTexture& destination);
// Draws source into destination through a material's shader pass ("_MainTex" = source); pass -1
// runs every pass in order. A material without an installed kernel shader copies plainly.
void blit(const RenderTexture& source, RenderTexture& destination, Material& material, int pass = -1);

// ---- The screen ---------------------------------------------------------------------------------
void set_screen_size(int width, int height);  // 720 x 1280 unless set
int screen_width();
int screen_height();

struct FrameView {
  const std::uint8_t* rgba = nullptr;  // premultiplied RGBA8, top row first
  int width = 0, height = 0;
  std::ptrdiff_t stride = 0;  // bytes per row
};
// The screen's last frame (cameras, then GUI). Valid until the next frame renders.
FrameView last_frame();
// Writes the last frame as PNG; throws std::runtime_error naming the file on failure.
void snapshot(const std::filesystem::path& png_path);

// Calls `listener` with every frame `camera` renders (after its image effects), on the main thread.
int add_camera_listener(const Camera& camera, std::function<void(const FrameView&)> listener);
void remove_camera_listener(int handle);

}  // namespace rendering

// ---- Immediate-mode GUI (call from a component's on_gui) ------------------------------------------
enum class GuiAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

struct GuiStyle {
  int fontSize = 14;
  Color textColor{1, 1, 1, 1};
  GuiAnchor alignment = GuiAnchor::UpperLeft;
};

// Rectangles in screen pixels from the top-left corner: x, y of the top-left, width, height.
struct GuiRect {
  float x = 0, y = 0, width = 0, height = 0;
};

namespace gui {
void label(const GuiRect& rect, const std::string& text, const GuiStyle& style = {});
// Draws a button; true in the GUI pass that handles a pointer press inside it.
bool button(const GuiRect& rect, const std::string& text, const GuiStyle& style = {});
// A pointer press at screen pixel (x, y) from the top left, handled by the next GUI pass.
void press_pointer(float x, float y);
}  // namespace gui

template <>
struct EnumNames<RenderTextureFormat> {
  static constexpr std::string_view names[] = {"ARGB32", "ARGBHalf"};
};
template <>
struct EnumNames<FilterMode> {
  static constexpr std::string_view names[] = {"Point", "Bilinear"};
};
template <>
struct EnumNames<TextureWrapMode> {
  static constexpr std::string_view names[] = {"Repeat", "Clamp"};
};
template <>
struct EnumNames<CameraClear> {
  static constexpr std::string_view names[] = {"SolidColor", "Depth", "Nothing"};
};

}  // namespace kestrava
