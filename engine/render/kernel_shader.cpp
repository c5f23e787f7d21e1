#include "engine/render/kernel_shader.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/raster/thread_pool.h"
#include "engine/render/render_images.h"
#include "platform/rendering.h"
#include "platform/theme_package.h"

namespace kestrava::render {

float material_scalar(const Material& m, std::string_view name, float fallback) {
  if (m.has_float(name)) return m.get_float(name);
  if (auto it = m.vectors.find(name); it != m.vectors.end()) return it->second.x;
  return fallback;
}

namespace {

// A source image as floats with bilinear, edge-clamped sampling in texel units (centres at +0.5).
class FloatImage {
 public:
  explicit FloatImage(const raster::Surface& s) : w_(s.width()), h_(s.height()), px_(static_cast<std::size_t>(w_) * h_ * 4) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const raster::PremulF c = s.get(x, y);
        float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
      }
  }
  int width() const { return w_; }
  int height() const { return h_; }
  void sample(float tx, float ty, float* out) const {
    if (w_ == 0 || h_ == 0) {
      out[0] = out[1] = out[2] = out[3] = 0;
      return;
    }
    const float x = tx - 0.5f, y = ty - 0.5f;
    const float fx = std::floor(x), fy = std::floor(y);
    const float wx = x - fx, wy = y - fy;
    const int x0 = std::clamp(static_cast<int>(fx), 0, w_ - 1), x1 = std::clamp(static_cast<int>(fx) + 1, 0, w_ - 1);
    const int y0 = std::clamp(static_cast<int>(fy), 0, h_ - 1), y1 = std::clamp(static_cast<int>(fy) + 1, 0, h_ - 1);
    const float* a = at(x0, y0);
    const float* b = at(x1, y0);
    const float* c = at(x0, y1);
    const float* d = at(x1, y1);
    for (int i = 0; i < 4; ++i)
      out[i] = (a[i] * (1 - wx) + b[i] * wx) * (1 - wy) + (c[i] * (1 - wx) + d[i] * wx) * wy;
  }
  // Sample at the destination pixel's relative position (images of different sizes line up).
  void sample_uv(float u, float v, float* out) const { sample(u * w_, v * h_, out); }

 private:
  const float* at(int x, int y) const { return &px_[(static_cast<std::size_t>(y) * w_ + x) * 4]; }
  int w_, h_;
  std::vector<float> px_;
};

// Runs fn(x, y, u, v, out) for every destination pixel, rows split over the thread pool.
template <class F>
void for_each_pixel(raster::Surface& dst, F&& fn) {
  const int w = dst.width(), h = dst.height();
  raster::default_thread_pool().run_bands(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < w; ++x) {
        float c[4];
        fn(x, y, (x + 0.5f) / w, (y + 0.5f) / h, c);
        dst.set(x, y, {c[0], c[1], c[2], std::clamp(c[3], 0.0f, 1.0f)});
      }
  });
}

void copy_kernel(const PassContext& ctx) {
  const FloatImage src(ctx.source);
  for_each_pixel(ctx.destination, [&](int, int, float u, float v, float* c) { src.sample_uv(u, v, c); });
}

void grayscale_kernel(const PassContext& ctx) {
  const FloatImage src(ctx.source);
  const float k = std::clamp(material_scalar(ctx.material, "_EffectAmount", 1), 0.0f, 1.0f);
  for_each_pixel(ctx.destination, [&](int, int, float u, float v, float* c) {
    src.sample_uv(u, v, c);
    const float l = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    for (int i = 0; i < 3; ++i) c[i] += (l - c[i]) * k;
  });
}

void distortion_kernel(const PassContext& ctx) {
  const FloatImage src(ctx.source);
  const float s = material_scalar(ctx.material, "_Strength", 1);
  for_each_pixel(ctx.destination, [&](int, int, float u, float v, float* c) {
    // A steady ripple: the strength scales how far rows and columns are pushed.
    const float du = 0.01f * s * std::sin(v * 31.4159f), dv = 0.01f * s * std::sin(u * 25.1327f);
    src.sample_uv(u + du, v + dv, c);
  });
}

// Particles blend over (or add to) the destination, tinted by "_TintColor".
PassKernel particle_kernel(bool additive) {
  return [additive](const PassContext& ctx) {
    const FloatImage src(ctx.source);
    const Color t = ctx.material.get_color("_TintColor", {1, 1, 1, 1});
    for_each_pixel(ctx.destination, [&, x_w = ctx.destination.width()](int x, int y, float u, float v, float* c) {
      (void)x_w;
      float s[4];
      src.sample_uv(u, v, s);
      const raster::PremulF d = ctx.destination.get(x, y);
      const float tint[4] = {t.r * t.a, t.g * t.a, t.b * t.a, t.a};
      for (int i = 0; i < 4; ++i) s[i] *= tint[i];
      const float dv[4] = {d.r, d.g, d.b, d.a};
      for (int i = 0; i < 4; ++i) c[i] = additive ? dv[i] + s[i] : s[i] + dv[i] * (1 - s[3]);
    });
  };
}

ElementLook particle_look(const Material& m, bool additive) {
  ElementLook look;
  look.blend = additive ? raster::BlendMode::additive : raster::BlendMode::normal;
  look.tint = m.get_color("_TintColor", {1, 1, 1, 1});
  return look;
}

// ---- Bloom: blur step, last blur step, bright pass, composite add, composite screen ---------------

void blur_taps(const FloatImage& src, const Vec4& o, float tx, float ty, float* c) {
  float a[4], b[4], d[4], e[4];
  src.sample(tx + o.x, ty + o.y, a);
  src.sample(tx - o.x, ty - o.y, b);
  src.sample(tx + o.z, ty + o.w, d);
  src.sample(tx - o.z, ty - o.w, e);
  for (int i = 0; i < 4; ++i) c[i] = (a[i] + b[i] + d[i] + e[i]) * 0.25f;
}

void bloom_blur_step(const PassContext& ctx) {
  const FloatImage src(ctx.source);
  const Vec4 o = ctx.material.get_vector("_Param0", {});
  const float sx = static_cast<float>(src.width()) / ctx.destination.width();
  const float sy = static_cast<float>(src.height()) / ctx.destination.height();
  for_each_pixel(ctx.destination, [&](int x, int y, float, float, float* c) {
    blur_taps(src, o, (x + 0.5f) * sx, (y + 0.5f) * sy, c);
  });
}

void bloom_last_blur_step(const PassContext& ctx) {
  const FloatImage src(ctx.source);
  const Vec4 o = ctx.material.get_vector("_Param0", {});
  const float k = std::clamp(material_scalar(ctx.material, "_Param2", 1), 0.0f, 1.0f);
  const float sx = static_cast<float>(src.width()) / ctx.destination.width();
  const float sy = static_cast<float>(src.height()) / ctx.destination.height();
  for_each_pixel(ctx.destination, [&](int x, int y, float, float, float* c) {
    const float tx = (x + 0.5f) * sx, ty = (y + 0.5f) * sy;
    float plain[4];
    src.sample(tx, ty, plain);
    blur_taps(src, o, tx, ty, c);
    // The fractional step: part of the way from the image so far to one more blur.
    for (int i = 0; i < 4; ++i) c[i] = plain[i] + (c[i] - plain[i]) * k;
  });
}

void bloom_bright_pass(const PassContext& ctx) {
  const FloatImage src(ctx.source);
  const float t = material_scalar(ctx.material, "_Param2", 0.75f);
  for_each_pixel(ctx.destination, [&](int, int, float u, float v, float* c) {
    src.sample_uv(u, v, c);
    for (int i = 0; i < 3; ++i) c[i] = std::max(0.0f, c[i] - t);
    c[3] = 1;
  });
}

std::unique_ptr<FloatImage> material_image(const Material& m, std::string_view name) {
  auto asset = m.get_texture(name);
  if (auto* rt = dynamic_cast<RenderTexture*>(asset.get())) return std::make_unique<FloatImage>(surface_of(*rt));
  return nullptr;
}

PassKernel bloom_composite(bool screen) {
  return [screen](const PassContext& ctx) {
    const FloatImage src(ctx.source);
    const auto medium = material_image(ctx.material, "_MediumBloom");
    const auto large = material_image(ctx.material, "_LargeBloom");
    const Vec4 amounts = ctx.material.get_vector("_Param0", {});
    const Vec4 tint = ctx.material.get_vector("_Param1", {1, 1, 1, 1});
    const float tv[3] = {tint.x, tint.y, tint.z};
    for_each_pixel(ctx.destination, [&](int, int, float u, float v, float* c) {
      src.sample_uv(u, v, c);
      float g[4] = {0, 0, 0, 0}, m[4], l[4];
      if (medium) {
        medium->sample_uv(u, v, m);
        for (int i = 0; i < 3; ++i) g[i] += m[i] * amounts.x;
      }
      if (large) {
        large->sample_uv(u, v, l);
        for (int i = 0; i < 3; ++i) g[i] += l[i] * amounts.y;
      }
      for (int i = 0; i < 3; ++i) {
        g[i] *= tv[i];
        c[i] = screen ? c[i] + g[i] - c[i] * std::min(g[i], 1.0f) : c[i] + g[i];
      }
    });
  };
}

AssetRef<KernelShader> make_shader(const char* name, std::vector<PassKernel> passes,
                                   std::function<ElementLook(const Material&)> element = {}) {
  auto s = std::make_shared<KernelShader>();
  s->name = name;
  s->path = std::string("builtin:shader/") + name;
  s->passes = std::move(passes);
  s->pass_count = static_cast<int>(s->passes.size());
  s->element = std::move(element);
  return s;
}

}  // namespace

void install_builtin_shaders() {
  install_shader(make_shader(kUiDefaultShader, {copy_kernel}));
  install_shader(make_shader(kGrayscaleShader, {grayscale_kernel}, [](const Material& m) {
    ElementLook look;
    look.tone = raster::ToneEffect{raster::ToneKind::grayscale, material_scalar(m, "_EffectAmount", 1)};
    return look;
  }));
  install_shader(make_shader(kDistortionShader, {distortion_kernel}));
  const auto alpha = [](const Material& m) { return particle_look(m, false); };
  const auto add = [](const Material& m) { return particle_look(m, true); };
  install_shader(make_shader("Particles/Alpha Blended", {particle_kernel(false)}, alpha), shader_on(ShaderPlatform::android));
  install_shader(make_shader("Particles/Additive (Soft)", {particle_kernel(true)}, add), shader_on(ShaderPlatform::android));
  install_shader(make_shader("Mobile/Particles/Alpha Blended", {particle_kernel(false)}, alpha));
  install_shader(make_shader("Mobile/Particles/Additive", {particle_kernel(true)}, add));
  install_shader(make_shader(kBloomShader, {bloom_blur_step, bloom_last_blur_step, bloom_bright_pass,
                                            bloom_composite(false), bloom_composite(true)}));
  register_builtin_resource("Materials/GrayscaleEffect", [] {
    auto m = std::make_shared<Material>();
    m->name = "GrayscaleEffect";
    m->set_shader_name(kGrayscaleShader);
    m->set_shader(find_shader(kGrayscaleShader));
    m->set_float("_EffectAmount", 1);
    return m;
  });
}

ElementLook element_look(const Material* material) {
  if (!material) return {};
  if (auto* k = dynamic_cast<const KernelShader*>(material->shader().get()); k && k->element) return k->element(*material);
  return {};
}

}  // namespace kestrava::render
