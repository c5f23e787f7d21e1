#pragma once
// The bloom post-effect on a camera: bright parts of the frame, blurred at a medium and a large
// radius, laid back over the frame. All drawing goes through one material of the bloom shader.
#include "common/vector_math.h"
#include "platform/component_registry.h"
#include "platform/material.h"
#include "platform/rendering.h"
#include "platform/shaders.h"

namespace kestrava {

enum class BlendingMode { Add = 0, Screen = 1 };

template <>
struct EnumNames<BlendingMode> {
  static constexpr std::string_view names[] = {"Add", "Screen"};
};

class VideoBloom : public ImageEffectBase {
 public:
  float Threshold = 0.75f;
  float MasterAmount = 0.5f;
  float MediumAmount = 1.0f;
  float LargeAmount = 0.0f;
  Color Tint{1, 1, 1, 1};
  float KernelSize = 50;
  float MediumKernelScale = 1;
  float LargeKernelScale = 3;
  BlendingMode BlendMode = BlendingMode::Add;
  bool HighQuality = true;
  AssetRef<Shader> videoBloomShader;

  float masterAmount() const { return MasterAmount; }
  void set_masterAmount(float v) { MasterAmount = v; }

  bool CheckResources() override;
  void render_image_effect(RenderTexture& source, RenderTexture& destination) override;
  void on_disable() override;

  // The step scale of a blur radius: whole part the step count, fraction the last step's weight.
  static float videoBlurGetMaxScaleFor(float radius);
  // The blur chain from source into blur1 and, when given, blur2 (which continues blur1's steps).
  void BloomBlit(RenderTexture& source, RenderTexture& blur1, RenderTexture* blur2, float radius1, float radius2);

  const AssetRef<Material>& material() const { return videoBloomMaterial; }

 private:
  AssetRef<Material> videoBloomMaterial;
};

void register_video_bloom_class();

}  // namespace kestrava
