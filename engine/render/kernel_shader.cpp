/*
 * Implements pixel passes for the built-in shaders and registers them by name. A pass reads its
 * source and material and stores whole destination rows in parallel bands, working in
 * premultiplied floats. An element look computes no pixels: it turns material parameters into
 * blend, tint and tone for a UI element. The grayscale material finds its shader by name, so that
 * shader has to be installed before the material's factory runs.
 */
#include "engine/render/kernel_shader.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/raster/clamp_cast.h"
#include "engine/raster/thread_pool.h"
#include "engine/render/bloom_kernels.h"
#include "engine/render/float_image.h"
#include "engine/render/render_images.h"
#include "engine/render/renderer.h"
#include "engine/render/row_sampler.h"
#include "platform/rendering.h"
#include "platform/theme_package.h"

namespace kestrava::render {

float material_scalar(const Material& m, std::string_view name, float fallback) {
  if (m.has_float(name)) return m.get_float(name);
  if (auto it = m.vectors.find(name); it != m.vectors.end()) return it->second.x;
  return fallback;
}

namespace {

// Runs fn(x, y, u, v, out) for every destination pixel, rows split over the thread pool; rows are
// stored whole.
template <class F>
void for_each_pixel(raster::Surface& dst, F&& fn) {
  const int w = dst.width(), h = dst.height();
  render_thread_pool().run_bands(h, [&](int y0, int y1) {
    // One row buffer per band, so bands share no scratch memory. After the first row it still
    // holds the previous row's values, so fn must set all four floats.
    std::vector<float> row(static_cast<std::size_t>(w) * 4);
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < w; ++x) {
        float* c = &row[static_cast<std::size_t>(x) * 4];
        // The half offset puts u and v at pixel centres: with w = 4, x = 0 gives u = 0.125 and x =
        // 3 gives 0.875.
        fn(x, y, (x + 0.5f) / w, (y + 0.5f) / h, c);
        // Only alpha is limited here; colour goes to store_row as fn left it, even above 1.
        c[3] = std::clamp(c[3], 0.0f, 1.0f);
      }
      raster::store_row(dst, y, row.data());
    }
  });
}

void copy_kernel(const PassContext& ctx) {
  // Rows streamed through the sampler: the same values as sampling each pixel of a float copy.
  raster::Surface& dst = ctx.destination;
  const RowSampler src(ctx.source, dst.width(), dst.height());
  render_thread_pool().run_bands(dst.height(), [&](int y0, int y1) {
    std::vector<float> row(static_cast<std::size_t>(dst.width()) * 4);
    // Each band needs its own Rows, since sample_row works in it while the sampler itself is
    // shared.
    RowSampler::Rows rows(src);
    for (int y = y0; y < y1; ++y) {
      src.sample_row(rows, y, row.data());
      for (std::size_t i = 3; i < row.size(); i += 4) row[i] = std::clamp(row[i], 0.0f, 1.0f);
      raster::store_row(dst, y, row.data());
    }
  });
}

void grayscale_kernel(const PassContext& ctx) {
  const FloatImage src(ctx.source);
  const float k = std::clamp(material_scalar(ctx.material, "_EffectAmount", 1), 0.0f, 1.0f);
  const int dw = ctx.destination.width(), dh = ctx.destination.height();
  for_each_pixel(ctx.destination, [&](int x, int y, float u, float v, float* c) {
    src.fetch(x, y, u, v, dw, dh, c);
    const float l = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    // Moves each colour channel towards the luma by k: red 1 with l = 0.299 and k = 0.5 becomes
    // 0.6495. The luma weights sum to 1, so premultiplied input gives premultiplied output and
    // alpha can stay as it is.
    for (int i = 0; i < 3; ++i) c[i] += (l - c[i]) * k;
  });
}

void distortion_kernel(const PassContext& ctx) {
  const FloatImage src(ctx.source);
  const float s = material_scalar(ctx.material, "_Strength", 1);
  for_each_pixel(ctx.destination, [&](int, int, float u, float v, float* c) {
    // A steady ripple: the strength scales how far rows and columns are pushed.
    const float du = 0.01f * s * std::sin(v * 31.4159f), dv = 0.01f * s * std::sin(u * 25.1327f);
    // Near the borders the shifted coordinates can leave 0..1; the sampler's clamping then repeats
    // the edge texel.
    src.sample_uv(u + du, v + dv, c);
  });
}

// Particles blend over (or add to) the destination, tinted by "_TintColor".
PassKernel particle_kernel(bool additive) {
  // Captured by value because the returned kernel outlives this call.
  return [additive](const PassContext& ctx) {
    const FloatImage src(ctx.source);
    const Color t = ctx.material.get_color("_TintColor", {1, 1, 1, 1});
    for_each_pixel(ctx.destination, [&, x_w = ctx.destination.width()](int x, int y, float u, float v, float* c) {
      (void)x_w;
      float s[4];
      src.sample_uv(u, v, s);
      // The destination's earlier pixel is an input, so its contents must be valid before the
      // pass; the particle shaders are therefore made with overwrite set to false.
      const raster::PremulF d = ctx.destination.get(x, y);
      // The tint is straight colour and the sample premultiplied, so its colour is multiplied by
      // its alpha first: {1, 0.5, 0, 0.5} becomes {0.5, 0.25, 0, 0.5}.
      const float tint[4] = {t.r * t.a, t.g * t.a, t.b * t.a, t.a};
      for (int i = 0; i < 4; ++i) s[i] *= tint[i];
      const float dv[4] = {d.r, d.g, d.b, d.a};
      // With s[i] = 0.25, s[3] = 0.5 and dv[i] = 0.8, blending gives 0.25 + 0.8 * 0.5 = 0.65 and
      // adding gives 1.05. Alpha follows the same formula.
      for (int i = 0; i < 4; ++i) c[i] = additive ? dv[i] + s[i] : s[i] + dv[i] * (1 - s[3]);
    });
  };
}

// The UI counterpart of particle_kernel, with the same parameter and blend choice; here the tint
// is passed on without premultiplying.
ElementLook particle_look(const Material& m, bool additive) {
  ElementLook look;
  look.blend = additive ? raster::BlendMode::additive : raster::BlendMode::normal;
  look.tint = m.get_color("_TintColor", {1, 1, 1, 1});
  return look;
}

AssetRef<KernelShader> make_shader(const char* name, std::vector<PassKernel> passes,
                                   std::function<ElementLook(const Material&)> element = {}, bool overwrite = true) {
  auto s = std::make_shared<KernelShader>();
  s->passes_overwrite = overwrite;
  s->name = name;
  s->path = std::string("builtin:shader/") + name;
  s->passes = std::move(passes);
  // Counted from the member, because the parameter has been moved from.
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
  install_shader(make_shader("Particles/Alpha Blended", {particle_kernel(false)}, alpha, false), shader_on(ShaderPlatform::android));
  install_shader(make_shader("Particles/Additive (Soft)", {particle_kernel(true)}, add, false), shader_on(ShaderPlatform::android));
  install_shader(make_shader("Mobile/Particles/Alpha Blended", {particle_kernel(false)}, alpha, false));
  install_shader(make_shader("Mobile/Particles/Additive", {particle_kernel(true)}, add, false));
  // A pass's index is its place in this list, so reordering changes which kernel an index selects.
  install_shader(make_shader(kBloomShader, {bloom_blur_step, bloom_last_blur_step, bloom_bright_pass,
                                            bloom_composite_add, bloom_composite_screen}));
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
  // A null shader, another shader type or a kernel shader without an element function falls
  // through to the default look: normal blend, white tint, no tone.
  if (auto* k = dynamic_cast<const KernelShader*>(material->shader().get()); k && k->element) return k->element(*material);
  return {};
}

}  // namespace kestrava::render
