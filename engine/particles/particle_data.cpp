// Scene data of the particle modules (records of camelCase keys, every key optional, unknown keys an
// error) and the registration of "ParticleSystem", "ParticleRenderer", "Light" and "LensFlare".
#include <set>
#include <stdexcept>
#include <string>

#include "engine/particles/particles_registration.h"
#include "platform/component_registry.h"
#include "platform/lights.h"
#include "platform/particles.h"

namespace kestrava {

template <>
struct EnumNames<ParticleBlend> {
  static constexpr std::string_view names[] = {"fromMaterial", "alphaBlended", "additive"};
};
template <>
struct EnumNames<ParticleSortMode> {
  static constexpr std::string_view names[] = {"none", "oldestInFront", "youngestInFront"};
};

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

float read_number(const Json& j, const std::string& where) {
  if (!j.is_number()) fail(where, "expected a number, got " + j.dump());
  return j.get<float>();
}

// Reads the keys of one record; finish() rejects keys it did not read, so a misspelt key is reported.
class RecordReader {
 public:
  RecordReader(const Json& j, std::string where) : j_(j), where_(std::move(where)) {
    if (!j.is_object()) fail(where_, "expected an object, got " + j.dump());
  }
  const Json* key(const char* name) {
    read_.insert(name);
    auto it = j_.find(name);
    return it == j_.end() ? nullptr : &*it;
  }
  std::string at(const char* name) const { return where_ + "." + name; }
  template <class F>
  void with(const char* name, F&& read) {
    if (const Json* v = key(name)) read(*v, at(name));
  }
  void number(const char* name, float& out) {
    with(name, [&](const Json& v, const std::string& w) { out = read_number(v, w); });
  }
  void boolean(const char* name, bool& out) {
    with(name, [&](const Json& v, const std::string& w) {
      if (!v.is_boolean()) fail(w, "expected true or false, got " + v.dump());
      out = v.get<bool>();
    });
  }
  void integer(const char* name, std::int32_t& out, std::int64_t lo, std::int64_t hi) {
    with(name, [&](const Json& v, const std::string& w) {
      if (!v.is_number_integer()) fail(w, "expected an integer, got " + v.dump());
      const auto n = v.get<std::int64_t>();
      if (n < lo || n > hi) fail(w, "out of range " + std::to_string(lo) + ".." + std::to_string(hi) + ": " + v.dump());
      out = static_cast<std::int32_t>(n);
    });
  }
  void vec3(const char* name, Vec3& out) {
    with(name, [&](const Json& v, const std::string& w) {
      if (!v.is_array() || v.size() < 2 || v.size() > 3) fail(w, "expected [x, y] or [x, y, z], got " + v.dump());
      out = {read_number(v[0], w), read_number(v[1], w), v.size() == 3 ? read_number(v[2], w) : 0.0f};
    });
  }
  template <class E, std::size_t N>
  void member(const char* name, E& out, const std::string_view (&names)[N]) {
    with(name, [&](const Json& v, const std::string& w) {
      std::string all;
      for (std::size_t i = 0; i < N; ++i) {
        if (v.is_string() && v.get<std::string>() == names[i]) {
          out = static_cast<E>(i);
          return;
        }
        all += (i ? ", " : "") + std::string(names[i]);
      }
      fail(w, "expected one of " + all + ", got " + v.dump());
    });
  }
  void finish() const {
    for (auto it = j_.begin(); it != j_.end(); ++it)
      if (!read_.count(it.key())) fail(where_, "unknown key \"" + it.key() + "\"");
  }

 private:
  const Json& j_;
  std::string where_;
  std::set<std::string, std::less<>> read_;
};

constexpr std::string_view kSpaceNames[] = {"local", "world"};
constexpr std::string_view kShapeNames[] = {"circle", "cone", "box", "edge"};

Color read_color(const Json& j, const std::string& where) {
  try {
    return parse_color(j);
  } catch (const std::exception& e) {
    fail(where, e.what());
  }
}
Json write_color(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }

ParticleCurve read_curve(const Json& j, const std::string& where) {
  if (!j.is_array()) fail(where, "expected a list of keys [time, value] or [time, value, inTangent, outTangent]");
  ParticleCurve c;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const std::string w = where + "[" + std::to_string(i) + "]";
    const Json& k = j[i];
    if (!k.is_array() || (k.size() != 2 && k.size() != 4))
      fail(w, "expected [time, value] or [time, value, inTangent, outTangent], got " + k.dump());
    CurveKey key{read_number(k[0], w), read_number(k[1], w)};
    if (k.size() == 4) {
      key.in_tangent = read_number(k[2], w);
      key.out_tangent = read_number(k[3], w);
      key.has_tangents = true;
    }
    if (!c.keys.empty() && key.time < c.keys.back().time) fail(w, "keys must be in time order");
    c.keys.push_back(key);
  }
  return c;
}

Json write_curve(const ParticleCurve& c) {
  Json a = Json::array();
  for (const CurveKey& k : c.keys)
    a.push_back(k.has_tangents ? Json::array({k.time, k.value, k.in_tangent, k.out_tangent}) : Json::array({k.time, k.value}));
  return a;
}

// number: a constant; [a, b]: random between two constants; {"curve": keys, "multiplier": m};
// {"min": keys, "max": keys, "multiplier": m}: random between two curves.
MinMaxCurve read_min_max(const Json& j, const std::string& where) {
  if (j.is_number()) return MinMaxCurve(j.get<float>());
  if (j.is_array()) {
    if (j.size() != 2) fail(where, "expected [min, max], got " + j.dump());
    return MinMaxCurve::between(read_number(j[0], where), read_number(j[1], where));
  }
  if (!j.is_object())
    fail(where, "expected a number, [min, max], {\"curve\": ...} or {\"min\": ..., \"max\": ...}, got " + j.dump());
  RecordReader r(j, where);
  MinMaxCurve c;
  r.number("constant", c.constant_max);  // kept when a curve is later turned back into a constant
  r.number("multiplier", c.curve_multiplier);
  if (const Json* k = r.key("curve")) {
    c.mode = CurveMode::curve;
    c.curve_max = read_curve(*k, r.at("curve"));
  }
  const Json* lo = r.key("min");
  const Json* hi = r.key("max");
  if (lo || hi) {
    if (!lo || !hi) fail(where, "random between two curves needs both \"min\" and \"max\"");
    if (c.mode == CurveMode::curve) fail(where, "give either \"curve\" or \"min\" and \"max\", not both");
    c.mode = CurveMode::two_curves;
    c.curve_min = read_curve(*lo, r.at("min"));
    c.curve_max = read_curve(*hi, r.at("max"));
  }
  if (c.mode == CurveMode::constant) fail(where, "expected a number, [min, max], {\"curve\": ...} or {\"min\": ..., \"max\": ...}");
  r.finish();
  return c;
}

Json write_min_max(const MinMaxCurve& c) {
  switch (c.mode) {
    case CurveMode::constant: return c.constant_max;
    case CurveMode::two_constants: return Json::array({c.constant_min, c.constant_max});
    case CurveMode::curve:
      return {{"curve", write_curve(c.curve_max)}, {"multiplier", c.curve_multiplier}, {"constant", c.constant_max}};
    case CurveMode::two_curves:
      return {{"min", write_curve(c.curve_min)}, {"max", write_curve(c.curve_max)},
              {"multiplier", c.curve_multiplier}, {"constant", c.constant_max}};
  }
  return c.constant_max;
}

MinMaxColor read_min_max_color(const Json& j, const std::string& where) {
  if (j.is_object()) {
    RecordReader r(j, where);
    const Json* lo = r.key("min");
    const Json* hi = r.key("max");
    r.finish();
    if (!lo || !hi) fail(where, "random between two colours needs both \"min\" and \"max\"");
    return MinMaxColor::between(read_color(*lo, r.at("min")), read_color(*hi, r.at("max")));
  }
  return MinMaxColor(read_color(j, where));
}

Json write_min_max_color(const MinMaxColor& c) {
  if (!c.random_between_two) return write_color(c.color_max);
  return {{"min", write_color(c.color_min)}, {"max", write_color(c.color_max)}};
}

ColorGradient read_gradient(const Json& j, const std::string& where) {
  if (!j.is_array()) fail(where, "expected a list of keys [time, colour]");
  ColorGradient g;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const std::string w = where + "[" + std::to_string(i) + "]";
    if (!j[i].is_array() || j[i].size() != 2) fail(w, "expected [time, colour], got " + j[i].dump());
    GradientKey k{read_number(j[i][0], w), read_color(j[i][1], w)};
    if (!g.keys.empty() && k.time < g.keys.back().time) fail(w, "keys must be in time order");
    g.keys.push_back(k);
  }
  return g;
}

Json write_gradient(const ColorGradient& g) {
  Json a = Json::array();
  for (const GradientKey& k : g.keys) a.push_back(Json::array({k.time, write_color(k.color)}));
  return a;
}

void curve_key(RecordReader& r, const char* name, MinMaxCurve& out) {
  r.with(name, [&](const Json& v, const std::string& w) { out = read_min_max(v, w); });
}

}  // namespace

// ---- Module records (found by the record codec through argument-dependent lookup) -------------

void to_json(Json& j, const ParticleMainModule& m) {
  j = {{"duration", m.duration},
       {"looping", m.looping},
       {"startDelay", write_min_max(m.start_delay)},
       {"startLifetime", write_min_max(m.start_lifetime)},
       {"startSpeed", write_min_max(m.start_speed)},
       {"startSize", write_min_max(m.start_size)},
       {"startRotation", write_min_max(m.start_rotation)},
       {"startColor", write_min_max_color(m.start_color)},
       {"gravity", m.gravity},
       {"simulationSpace", std::string(kSpaceNames[static_cast<int>(m.simulation_space)])},
       {"simulationSpeed", m.simulation_speed},
       {"maxParticles", m.max_particles},
       {"playOnStart", m.play_on_start},
       {"autoRandomSeed", m.auto_random_seed},
       {"randomSeed", m.random_seed}};
}

void from_json(const Json& j, ParticleMainModule& m) {
  RecordReader r(j, "main");
  r.number("duration", m.duration);
  r.boolean("looping", m.looping);
  curve_key(r, "startDelay", m.start_delay);
  curve_key(r, "startLifetime", m.start_lifetime);
  curve_key(r, "startSpeed", m.start_speed);
  curve_key(r, "startSize", m.start_size);
  curve_key(r, "startRotation", m.start_rotation);
  r.with("startColor", [&](const Json& v, const std::string& w) { m.start_color = read_min_max_color(v, w); });
  r.number("gravity", m.gravity);
  r.member("simulationSpace", m.simulation_space, kSpaceNames);
  r.number("simulationSpeed", m.simulation_speed);
  r.integer("maxParticles", m.max_particles, 0, 1'000'000);
  r.boolean("playOnStart", m.play_on_start);
  r.boolean("autoRandomSeed", m.auto_random_seed);
  r.with("randomSeed", [&](const Json& v, const std::string& w) {
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 4294967295ll)
      fail(w, "expected an integer 0..4294967295, got " + v.dump());
    m.random_seed = static_cast<std::uint32_t>(v.get<std::int64_t>());
  });
  r.finish();
  if (!(m.duration > 0)) fail("main.duration", "must be above 0");
}

void to_json(Json& j, const ParticleEmissionModule& e) {
  Json bursts = Json::array();
  for (const ParticleBurst& b : e.bursts)
    bursts.push_back({{"time", b.time}, {"count", write_min_max(b.count)}, {"cycles", b.cycles}, {"interval", b.interval}});
  j = {{"enabled", e.enabled}, {"rateOverTime", write_min_max(e.rate_over_time)}, {"bursts", bursts}};
}

void from_json(const Json& j, ParticleEmissionModule& e) {
  RecordReader r(j, "emission");
  r.boolean("enabled", e.enabled);
  curve_key(r, "rateOverTime", e.rate_over_time);
  r.with("bursts", [&](const Json& v, const std::string& w) {
    if (!v.is_array()) fail(w, "expected a list of bursts");
    e.bursts.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
      RecordReader b(v[i], w + "[" + std::to_string(i) + "]");
      ParticleBurst burst;
      b.number("time", burst.time);
      curve_key(b, "count", burst.count);
      b.integer("cycles", burst.cycles, 1, 100'000);
      b.number("interval", burst.interval);
      b.finish();
      e.bursts.push_back(burst);
    }
  });
  r.finish();
}

void to_json(Json& j, const ParticleShapeModule& s) {
  j = {{"enabled", s.enabled},
       {"shape", std::string(kShapeNames[static_cast<int>(s.shape)])},
       {"radius", s.radius},
       {"radiusThickness", s.radius_thickness},
       {"arc", s.arc},
       {"angle", s.angle},
       {"boxSize", Json::array({s.box_size.x, s.box_size.y, s.box_size.z})},
       {"position", Json::array({s.position.x, s.position.y, s.position.z})},
       {"rotation", s.rotation}};
}

void from_json(const Json& j, ParticleShapeModule& s) {
  RecordReader r(j, "shape");
  r.boolean("enabled", s.enabled);
  r.member("shape", s.shape, kShapeNames);
  r.number("radius", s.radius);
  r.number("radiusThickness", s.radius_thickness);
  r.number("arc", s.arc);
  r.number("angle", s.angle);
  r.vec3("boxSize", s.box_size);
  r.vec3("position", s.position);
  r.number("rotation", s.rotation);
  r.finish();
}

void to_json(Json& j, const ParticleColorOverLifetimeModule& c) {
  j = {{"enabled", c.enabled}, {"color", write_gradient(c.color)}};
}

void from_json(const Json& j, ParticleColorOverLifetimeModule& c) {
  RecordReader r(j, "colorOverLifetime");
  r.boolean("enabled", c.enabled);
  r.with("color", [&](const Json& v, const std::string& w) { c.color = read_gradient(v, w); });
  r.finish();
}

void to_json(Json& j, const ParticleSizeOverLifetimeModule& s) {
  j = {{"enabled", s.enabled},         {"separateAxes", s.separate_axes}, {"x", write_min_max(s.x)},
       {"y", write_min_max(s.y)},      {"z", write_min_max(s.z)},         {"xMultiplier", s.x_multiplier},
       {"yMultiplier", s.y_multiplier}, {"zMultiplier", s.z_multiplier}};
}

void from_json(const Json& j, ParticleSizeOverLifetimeModule& s) {
  RecordReader r(j, "sizeOverLifetime");
  r.boolean("enabled", s.enabled);
  r.boolean("separateAxes", s.separate_axes);
  curve_key(r, "x", s.x);
  curve_key(r, "y", s.y);
  curve_key(r, "z", s.z);
  r.number("xMultiplier", s.x_multiplier);
  r.number("yMultiplier", s.y_multiplier);
  r.number("zMultiplier", s.z_multiplier);
  r.finish();
}

void to_json(Json& j, const ParticleNoiseModule& n) {
  j = {{"enabled", n.enabled},
       {"separateAxes", n.separate_axes},
       {"strength", write_min_max(n.strength_x)},
       {"strengthY", write_min_max(n.strength_y)},
       {"strengthZ", write_min_max(n.strength_z)},
       {"frequency", n.frequency},
       {"scrollSpeed", n.scroll_speed}};
}

void from_json(const Json& j, ParticleNoiseModule& n) {
  RecordReader r(j, "noise");
  r.boolean("enabled", n.enabled);
  r.boolean("separateAxes", n.separate_axes);
  curve_key(r, "strength", n.strength_x);
  curve_key(r, "strengthY", n.strength_y);
  curve_key(r, "strengthZ", n.strength_z);
  r.number("frequency", n.frequency);
  r.number("scrollSpeed", n.scroll_speed);
  r.finish();
}

namespace particles {

void register_particle_classes() {
  define_class<ParticleSystem>("ParticleSystem", [](auto& c) {
    c.field("main", &ParticleSystem::main);
    c.field("emission", &ParticleSystem::emission);
    c.field("shape", &ParticleSystem::shape);
    c.field("colorOverLifetime", &ParticleSystem::color_over_lifetime);
    c.field("sizeOverLifetime", &ParticleSystem::size_over_lifetime);
    c.field("noise", &ParticleSystem::noise);
    c.operation("Play", &ParticleSystem::Play);
    c.operation("Stop", &ParticleSystem::Stop);
    c.operation("Pause", &ParticleSystem::Pause);
    c.operation("Clear", &ParticleSystem::Clear);
  });
  define_class<ParticleRenderer>("ParticleRenderer", [](auto& c) {
    c.field("texture", &ParticleRenderer::texture);
    c.template property<AssetRef<Material>>(
        "material", [](const ParticleRenderer& r) { return r.shared_material(); },
        [](ParticleRenderer& r, AssetRef<Material> m) { r.set_shared_material(std::move(m)); });
    c.field("blend", &ParticleRenderer::blend);
    c.field("minParticleSize", &ParticleRenderer::min_particle_size);
    c.field("maxParticleSize", &ParticleRenderer::max_particle_size);
    c.field("sortMode", &ParticleRenderer::sort_mode);
  });
  define_class<Light>("Light", [](auto& c) {
    c.field("color", &Light::color);
    c.field("intensity", &Light::intensity);
    c.field("range", &Light::range);
  });
  define_class<LensFlare>("LensFlare", [](auto& c) {
    c.field("color", &LensFlare::color);
    c.field("brightness", &LensFlare::brightness);
    c.field("size", &LensFlare::size);
  });
}

}  // namespace particles

}  // namespace kestrava
