#include "effects/video_bloom.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace kestrava {

namespace {

// Past this many steps every sample of the largest image lies beyond its edges, so more steps
// only cost time (the radius is theme data).
constexpr int kMaxBlurSteps = 32;

constexpr float kFourThirds = 1.3333334f;
constexpr float kOneThird = 0.33333334f;

// A temporary work image, returned to the pool when it goes (also when a pass throws).
class WorkImage {
 public:
  WorkImage() = default;
  WorkImage(int width, int height)
      : image_(rendering::get_temporary(width, height, 0, RenderTextureFormat::ARGBHalf)) {
    image_->filterMode = FilterMode::Bilinear;
    image_->wrapMode = TextureWrapMode::Clamp;
  }
  WorkImage(WorkImage&& o) noexcept : image_(std::exchange(o.image_, nullptr)) {}
  WorkImage& operator=(WorkImage&& o) noexcept {
    if (this != &o) {
      release();
      image_ = std::exchange(o.image_, nullptr);
    }
    return *this;
  }
  WorkImage(const WorkImage&) = delete;
  WorkImage& operator=(const WorkImage&) = delete;
  ~WorkImage() { release(); }

  RenderTexture& operator*() const { return *image_; }
  RenderTexture* get() const { return image_.get(); }
  const AssetRef<RenderTexture>& ref() const { return image_; }
  explicit operator bool() const { return image_ != nullptr; }

 private:
  void release() {
    if (image_) rendering::release_temporary(image_);
    image_.reset();
  }
  AssetRef<RenderTexture> image_;
};

// Whole steps of a scale, bounded; a scale that is no number makes none.
int whole_steps(float scale) {
  if (!(scale > 0)) return 0;
  return static_cast<int>(std::min(scale, static_cast<float>(kMaxBlurSteps)));
}

// The offsets of blur step i with factor a = sqrt(2)^i: the pattern turns over on odd steps.
Vec4 step_offsets(int i, float a) {
  const float sign = i % 2 == 0 ? 1.0f : -1.0f;
  return {sign * a * kFourThirds, a * kOneThird, sign * a * kOneThird, -a * kFourThirds};
}

int work_length(float q, int length) {
  // At least one pixel, so a tiny camera image at low quality still has a work image.
  return std::max(1, static_cast<int>(q * static_cast<float>(length)));
}

}  // namespace

float VideoBloom::videoBlurGetMaxScaleFor(float radius) {
  const double r = radius;
  double s;
  if (r < 10)
    s = r * 0.1 * 1.468417;
  else if (r < 36.3287)
    s = r * 0.127368 + 0.194737;
  else
    s = 0.8 * static_cast<double>(std::sqrt(radius));
  if (!(s > 0)) return 0;  // a negative radius, or one that is no number
  return static_cast<float>(s);
}

bool VideoBloom::CheckResources() {
  CheckSupport(false, true);
  videoBloomMaterial = CheckShaderAndCreateMaterial(videoBloomShader, videoBloomMaterial);
  if (!isSupported) ReportAutoDisable();
  return isSupported;
}

void VideoBloom::on_disable() {
  // A new material is made when the effect is enabled again (its next frame's CheckResources).
  videoBloomMaterial.reset();
}

void VideoBloom::BloomBlit(RenderTexture& source, RenderTexture& blur1, RenderTexture* blur2, float radius1,
                           float radius2) {
  if (radius1 == 0) {
    rendering::blit(source, blur1);
    return;
  }
  Material& m = *videoBloomMaterial;
  const float s1 = videoBlurGetMaxScaleFor(radius1), s2 = videoBlurGetMaxScaleFor(radius2);
  const int c1 = whole_steps(s1), c2 = whole_steps(s2);
  const int w = source.width, h = source.height;

  // The chain reads a half-float source where it is: a copy into a work image would hold the same
  // values. Any other source is copied first, as is one the chain also writes.
  WorkImage t;
  if (source.format != RenderTextureFormat::ARGBHalf || &source == &blur1 || &source == blur2) {
    t = WorkImage(w, h);
    rendering::blit(source, *t);
  }
  const auto current = [&]() -> RenderTexture& { return t ? *t : source; };
  // The blit hands the kernel its source; the material names it only when the chain holds it.
  const auto set_main = [&] { m.set_texture("_MainTex", t ? t.ref() : nullptr); };
  int i = 0;
  float a = 1;
  const auto step = [&] {
    m.set_vector("_Param0", step_offsets(i, a));
    WorkImage next(w, h);
    set_main();
    rendering::blit(current(), *next, m, 0);
    t = std::move(next);
    ++i;
    a *= 1.4142135f;
  };
  while (i < c1) step();
  m.set_vector("_Param0", step_offsets(i, a));
  m.set_float("_Param2", s1 - static_cast<float>(c1));
  set_main();
  rendering::blit(current(), blur1, m, 1);
  if (blur2) {
    while (i < c2) step();
    m.set_vector("_Param0", step_offsets(i, a));
    m.set_float("_Param2", s2 - static_cast<float>(c2));
    set_main();
    rendering::blit(current(), *blur2, m, 1);
  }
  m.set_texture("_MainTex", nullptr);
}

void VideoBloom::render_image_effect(RenderTexture& source, RenderTexture& destination) {
  if ((MediumAmount == 0 && LargeAmount == 0) || MasterAmount == 0 || !CheckResources()) {
    rendering::blit(source, destination);
    return;
  }
  Material& m = *videoBloomMaterial;
  const float q = HighQuality ? 1.0f : 0.25f;
  const int w = work_length(q, source.width), h = work_length(q, source.height);
  const Vec4 amounts{MasterAmount * 0.5f * MediumAmount, MasterAmount * 0.5f * LargeAmount, 0, 0};
  const Vec4 tint{Tint.r, Tint.g, Tint.b, 1};

  WorkImage bright(w, h), medium(w, h);
  m.set_float("_Param2", Threshold);
  if (HighQuality) {
    rendering::blit(source, *bright, m, 2);
  } else {
    WorkImage half(2 * w, 2 * h);
    rendering::blit(source, *half);
    rendering::blit(*half, *bright, m, 2);
  }
  WorkImage large;
  if (LargeAmount != 0) large = WorkImage(w, h);

  const float r1 = q * KernelSize * MediumKernelScale;
  const float r2 = std::max(r1, q * KernelSize * LargeKernelScale);
  BloomBlit(*bright, *medium, large.get(), r1, r2);

  m.set_texture("_MediumBloom", medium.ref());
  m.set_texture("_LargeBloom", large.ref());
  m.set_vector("_Param0", amounts);
  m.set_vector("_Param1", tint);
  rendering::blit(source, destination, m, BlendMode == BlendingMode::Screen ? 4 : 3);
  // The work images go back to the pool; the material keeps no hold on them.
  m.set_texture("_MediumBloom", nullptr);
  m.set_texture("_LargeBloom", nullptr);
}

void register_video_bloom_class() {
  define_class<VideoBloom>("VideoBloom", [](auto& c) {
    c.base("ImageEffectBase");
    c.field("Threshold", &VideoBloom::Threshold);
    c.field("MasterAmount", &VideoBloom::MasterAmount);
    c.field("MediumAmount", &VideoBloom::MediumAmount);
    c.field("LargeAmount", &VideoBloom::LargeAmount);
    c.field("Tint", &VideoBloom::Tint);
    c.field("KernelSize", &VideoBloom::KernelSize);
    c.field("MediumKernelScale", &VideoBloom::MediumKernelScale);
    c.field("LargeKernelScale", &VideoBloom::LargeKernelScale);
    c.field("BlendMode", &VideoBloom::BlendMode);
    c.field("HighQuality", &VideoBloom::HighQuality);
    // Shaders are named kernels: theme data names the shader, an unknown name reads as none.
    c.template property<std::string>(
        "videoBloomShader", [](const VideoBloom& b) { return b.videoBloomShader ? b.videoBloomShader->name : std::string(); },
        [](VideoBloom& b, std::string name) { b.videoBloomShader = name.empty() ? nullptr : find_shader(name); });
    c.template property<float>(
        "masterAmount", [](const VideoBloom& b) { return b.masterAmount(); },
        [](VideoBloom& b, float v) { b.set_masterAmount(v); });
  });
}

}  // namespace kestrava
