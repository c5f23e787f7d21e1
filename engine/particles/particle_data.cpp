// Scene data of the particle modules (records of camelCase keys, every key optional, unknown keys an
// error) and the registration of "ParticleSystem", "ParticleRenderer", "Light" and "LensFlare".
#include <stdexcept>
#include <string>

#include "engine/data/record_table.h"
#include "engine/particles/particles_registration.h"
#include "platform/component_registry.h"
#include "platform/lights.h"
#include "platform/particles.h"

namespace kestrava {

// Converts particle settings between scene JSON and C++ structs in both directions, from one
// description per record. Small value readers throw FieldError on bad input, and a field pairs
// such a reader with its writer. Each Module specialization lists its fields, and module_table
// builds one shared table from that list at first use. Every from_json goes through read_module,
// which collects problems, runs the record's extra check if it has one, and raises what it found
// as one field error; to_json writes through the same tables. Registration at the end exposes the
// component classes by name.
template <>
struct EnumNames<ParticleBlend> {
  static constexpr std::string_view names[] = {"fromMaterial", "alphaBlended", "additive"};
};
template <>
struct EnumNames<ParticleSortMode> {
  static constexpr std::string_view names[] = {"none", "oldestInFront", "youngestInFront"};
};

namespace {

using data::Place;
using data::RecordTable;

// member_of and member_name take a name's position here as the enumerator's value, so the order
// must follow the enum: "world", at index 1, reads as the enumerator with value 1.
constexpr std::string_view kSpaceNames[] = {"local", "world"};
constexpr std::string_view kShapeNames[] = {"circle", "cone", "box", "edge"};

// ---- Values -----------------------------------------------------------------------------------

auto integer(std::int64_t lo, std::int64_t hi) {
  // The bounds are captured by value because the reader lives on in a static table after this
  // call. Both ends are allowed: integer(0, 1'000'000) takes 1000000 and refuses 1000001. They
  // must fit 32 bits, since the cast after the range check narrows without a further test.
  return [lo, hi](const Json& v) {
    if (!v.is_number_integer()) throw FieldError("expected an integer, got " + v.dump());
    const auto n = v.get<std::int64_t>();
    if (n < lo || n > hi) throw FieldError("out of range " + std::to_string(lo) + ".." + std::to_string(hi) + ": " + v.dump());
    return static_cast<std::int32_t>(n);
  };
}

// A seed may use the whole unsigned 32-bit range, which the int32 results of integer() cannot
// hold. It is therefore compared as 64 bits before narrowing: 4294967295 passes, while 4294967296
// and -1 are refused.
std::uint32_t read_seed(const Json& v) {
  if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 4294967295ll)
    throw FieldError("expected an integer 0..4294967295, got " + v.dump());
  return static_cast<std::uint32_t>(v.get<std::int64_t>());
}

// Two numbers are enough for a point in the plane: [1, 2] gives z = 0. write_vec3 writes three
// numbers, so such a value comes back as [1, 2, 0].
Vec3 read_vec3(const Json& v) {
  if (!v.is_array() || v.size() < 2 || v.size() > 3) throw FieldError("expected [x, y] or [x, y, z], got " + v.dump());
  return {data::read_number(v[0]), data::read_number(v[1]), v.size() == 3 ? data::read_number(v[2]) : 0.0f};
}
Json write_vec3(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

// The returned reader holds the name array by reference, so the array must have static storage, as
// the constants above do. The list of allowed names grows during the search and is complete
// exactly when nothing matched, which is when the error needs it.
template <class E, std::size_t N>
auto member_of(const std::string_view (&names)[N]) {
  return [&names](const Json& v) {
    std::string all;
    for (std::size_t i = 0; i < N; ++i) {
      if (v.is_string() && v.get<std::string>() == names[i]) return static_cast<E>(i);
      all += (i ? ", " : "") + std::string(names[i]);
    }
    throw FieldError("expected one of " + all + ", got " + v.dump());
  };
}
// The inverse of member_of: the enumerator's value is used directly as the index, so it must be
// below N.
template <class E, std::size_t N>
auto member_name(const std::string_view (&names)[N]) {
  return [&names](E e) { return Json(std::string(names[static_cast<std::size_t>(e)])); };
}

Json write_color(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }

// Keys [time, value] or [time, value, inTangent, outTangent], in time order.
ParticleCurve read_curve(const Json& j) {
  if (!j.is_array()) throw FieldError("expected a list of keys [time, value] or [time, value, inTangent, outTangent]");
  ParticleCurve c;
  for (std::size_t i = 0; i < j.size(); ++i) {
    // Built before the try so that a failure anywhere in this key, including inside read_number,
    // is reported with its index, as in "[2]: ...".
    const std::string at = "[" + std::to_string(i) + "]: ";
    const Json& k = j[i];
    try {
      if (!k.is_array() || (k.size() != 2 && k.size() != 4))
        throw FieldError("expected [time, value] or [time, value, inTangent, outTangent], got " + k.dump());
      CurveKey key{data::read_number(k[0]), data::read_number(k[1])};
      if (k.size() == 4) {
        key.in_tangent = data::read_number(k[2]);
        key.out_tangent = data::read_number(k[3]);
        // Remembers that the key came with tangents. write_curve chooses between the two-number
        // and four-number forms by this flag, so without it the tangents would be lost on writing.
        key.has_tangents = true;
      }
      // Times may repeat but not fall: 0, 0.5, 0.5 is accepted, while 0, 0.5, 0.4 is refused at
      // "[2]".
      if (!c.keys.empty() && key.time < c.keys.back().time) throw FieldError("keys must be in time order");
      c.keys.push_back(key);
    } catch (const FieldError& e) {
      throw FieldError(at + e.what());
    }
  }
  return c;
}

Json write_curve(const ParticleCurve& c) {
  Json a = Json::array();
  for (const CurveKey& k : c.keys)
    a.push_back(k.has_tangents ? Json::array({k.time, k.value, k.in_tangent, k.out_tangent}) : Json::array({k.time, k.value}));
  return a;
}

// The object forms of a curve value: {"curve": keys, "multiplier": m} and {"min": keys, "max": keys,
// "multiplier": m}; "constant" is kept for when a curve is later turned back into a constant.
const RecordTable<MinMaxCurve>& min_max_table() {
  using Field = RecordTable<MinMaxCurve>::Field;
  // Makes a field that is read whenever its key is present but written only in the mode it belongs
  // to. "curve" and "max" share curve_max, so without the mode test a two_curves value would also
  // be written with "curve", a mix that read_min_max refuses.
  auto curve = [](const char* name, ParticleCurve MinMaxCurve::*m, CurveMode shown_in) {
    return Field{name, [m](const Json& v, MinMaxCurve& c, const Place&) { c.*m = read_curve(v); },
                 [m, shown_in](const MinMaxCurve& c) -> std::optional<Json> {
                   if (c.mode != shown_in) return std::nullopt;
                   return write_curve(c.*m);
                 }};
  };
  static const RecordTable<MinMaxCurve> table{
      "MinMaxCurve",
      "expected a number, [min, max], {\"curve\": ...} or {\"min\": ..., \"max\": ...}",
      {data::member<MinMaxCurve>("constant", &MinMaxCurve::constant_max, data::read_number, data::write_value<float>),
       data::member<MinMaxCurve>("multiplier", &MinMaxCurve::curve_multiplier, data::read_number,
                                 data::write_value<float>),
       curve("curve", &MinMaxCurve::curve_max, CurveMode::curve),
       curve("min", &MinMaxCurve::curve_min, CurveMode::two_curves),
       curve("max", &MinMaxCurve::curve_max, CurveMode::two_curves)}};
  return table;
}

// number: a constant; [a, b]: random between two constants; or one of the object forms above.
MinMaxCurve read_min_max(const Json& j, const Place& at) {
  if (j.is_number()) return MinMaxCurve(data::read_number(j));
  if (j.is_array()) {
    if (j.size() != 2) throw FieldError("expected [min, max], got " + j.dump());
    return MinMaxCurve::between(data::read_number(j[0]), data::read_number(j[1]));
  }
  const std::string forms = "expected a number, [min, max], {\"curve\": ...} or {\"min\": ..., \"max\": ...}";
  if (!j.is_object()) throw FieldError(forms + ", got " + j.dump());
  MinMaxCurve c;
  // The table's readers fill in only the data, never the mode; the mode is worked out below from
  // which keys the object has.
  min_max_table().read(j, c, at);
  // Presence is tested on the JSON rather than on the curves read, so an empty key list still
  // counts as given: {"min": []} alone is refused for lacking "max", not treated as having
  // neither.
  const bool lo = j.contains("min"), hi = j.contains("max");
  if (lo || hi) {
    if (!lo || !hi) throw FieldError("random between two curves needs both \"min\" and \"max\"");
    if (j.contains("curve")) throw FieldError("give either \"curve\" or \"min\" and \"max\", not both");
    c.mode = CurveMode::two_curves;
  } else if (j.contains("curve")) {
    c.mode = CurveMode::curve;
  } else {
    // An object with only "multiplier" or "constant" ends here, because neither key says which
    // mode is meant.
    throw FieldError(forms);
  }
  return c;
}

// Each mode is written in the form read_min_max turns back into that mode: two_constants with 2
// and 5 gives [2, 5], which reads as between(2, 5). A plain constant is held in constant_max, the
// same member the "constant" key fills.
Json write_min_max(const MinMaxCurve& c) {
  switch (c.mode) {
    case CurveMode::constant: return c.constant_max;
    case CurveMode::two_constants: return Json::array({c.constant_min, c.constant_max});
    case CurveMode::curve:
    case CurveMode::two_curves: return min_max_table().write(c);
  }
  // Reached only when mode holds a value outside the four cases above; it gives every path a
  // return value.
  return c.constant_max;
}

// A field whose value reads at its own place (records nested in it report there).
template <class R, class T, class ReadValue, class WriteValue>
typename RecordTable<R>::Field placed(const char* name, T R::*m, ReadValue read, WriteValue write) {
  // Unlike the plain value readers, which see only the JSON, this reader also receives the place
  // and can pass it to a nested table. The member pointer and both functions are captured by value
  // because the field outlives this call.
  return {name, [m, read](const Json& v, R& r, const Place& at) { r.*m = read(v, at); },
          [m, write](const R& r) -> std::optional<Json> { return write(r.*m); }};
}

// A curve-valued field of a record.
template <class R>
typename RecordTable<R>::Field curve_field(const char* name, MinMaxCurve R::*m) {
  return placed(name, m, read_min_max, write_min_max);
}

// {"min": colour, "max": colour}: random between the two.
const RecordTable<MinMaxColor>& min_max_color_table() {
  using Field = RecordTable<MinMaxColor>::Field;
  auto color = [](const char* name, Color MinMaxColor::*m) {
    // Both colours are written without looking at the mode, so callers must use this table for the
    // random form only; write_min_max_color makes that choice.
    return Field{name, [m](const Json& v, MinMaxColor& c, const Place&) { c.*m = parse_color(v); },
                 [m](const MinMaxColor& c) -> std::optional<Json> { return write_color(c.*m); }};
  };
  static const RecordTable<MinMaxColor> table{
      "MinMaxColor", "expected a colour or {\"min\": colour, \"max\": colour}",
      {color("min", &MinMaxColor::color_min), color("max", &MinMaxColor::color_max)}};
  return table;
}

MinMaxColor read_min_max_color(const Json& j, const Place& at) {
  // Being an object is what marks the random form; everything else is left to parse_color as a
  // single colour.
  if (!j.is_object()) return MinMaxColor(parse_color(j));
  MinMaxColor c;
  min_max_color_table().read(j, c, at);
  if (!j.contains("min") || !j.contains("max")) throw FieldError("random between two colours needs both \"min\" and \"max\"");
  // The table sets the two colours but not random_between_two, so the result is rebuilt through
  // between() instead of returning c.
  return MinMaxColor::between(c.color_min, c.color_max);
}

Json write_min_max_color(const MinMaxColor& c) {
  // A single colour is held in color_max, as a single number is in MinMaxCurve's constant_max.
  if (!c.random_between_two) return write_color(c.color_max);
  return min_max_color_table().write(c);
}

// Keys [time, colour], in time order.
ColorGradient read_gradient(const Json& j) {
  if (!j.is_array()) throw FieldError("expected a list of keys [time, colour]");
  ColorGradient g;
  for (std::size_t i = 0; i < j.size(); ++i) {
    try {
      // Both entries are required, and whatever read_number or parse_color throws is caught below
      // and given the key's index. Times follow the same rule as in read_curve: equal ones pass,
      // earlier ones do not.
      if (!j[i].is_array() || j[i].size() != 2) throw FieldError("expected [time, colour], got " + j[i].dump());
      GradientKey k{data::read_number(j[i][0]), parse_color(j[i][1])};
      if (!g.keys.empty() && k.time < g.keys.back().time) throw FieldError("keys must be in time order");
      g.keys.push_back(k);
    } catch (const FieldError& e) {
      throw FieldError("[" + std::to_string(i) + "]: " + e.what());
    }
  }
  return g;
}

Json write_gradient(const ColorGradient& g) {
  Json a = Json::array();
  for (const GradientKey& k : g.keys) a.push_back(Json::array({k.time, write_color(k.color)}));
  return a;
}

// ---- Module records ---------------------------------------------------------------------------

template <class R>
auto number(const char* name, float R::*m) {
  // R is deduced from the member pointer in this helper and the ones after it, so the field lists
  // below need only a key and a member.
  return data::member<R>(name, m, data::read_number, data::write_value<float>);
}
template <class R>
auto boolean(const char* name, bool R::*m) {
  return data::member<R>(name, m, data::read_bool, data::write_value<bool>);
}
template <class R>
auto count(const char* name, std::int32_t R::*m, std::int64_t lo, std::int64_t hi) {
  return data::member<R>(name, m, integer(lo, hi), data::write_value<std::int32_t>);
}
// One name array serves both directions, so reading and writing cannot disagree about which name
// belongs to which enumerator.
template <class R, class E, std::size_t N>
auto named(const char* name, E R::*m, const std::string_view (&names)[N]) {
  return data::member<R>(name, m, member_of<E>(names), member_name<E>(names));
}
template <class R>
auto vector(const char* name, Vec3 R::*m) {
  return data::member<R>(name, m, read_vec3, write_vec3);
}

// Every module (and a burst) is one record shape: an object of optional camelCase keys, named
// for its kind, with `fields()` in the order they are read and written.
template <class R>
struct Module;

// One table per record type, built on the first call and then shared by reading and writing. C++
// initialises a function-local static once even if several threads arrive together. Module<R> has
// only a declaration as its general form, so a type without a specialization does not compile
// here.
template <class R>
const RecordTable<R>& module_table() {
  static const RecordTable<R> table{Module<R>::kind, "expected an object", Module<R>::fields()};
  return table;
}

template <>
struct Module<ParticleMainModule> {
  using M = ParticleMainModule;
  static constexpr const char* kind = "ParticleMainModule";
  static std::vector<RecordTable<M>::Field> fields() {
    // The order of this list is the order in which keys are read and written. Each curve_field
    // takes a number, a pair or an object, while number fields such as "duration" take a plain
    // number only. "maxParticles" accepts 0 up to one million, both included.
    return {number("duration", &M::duration), boolean("looping", &M::looping),
            curve_field("startDelay", &M::start_delay), curve_field("startLifetime", &M::start_lifetime),
            curve_field("startSpeed", &M::start_speed), curve_field("startSize", &M::start_size),
            curve_field("startRotation", &M::start_rotation),
            placed("startColor", &M::start_color, read_min_max_color, write_min_max_color),
            number("gravity", &M::gravity), named("simulationSpace", &M::simulation_space, kSpaceNames),
            number("simulationSpeed", &M::simulation_speed), count("maxParticles", &M::max_particles, 0, 1'000'000),
            boolean("playOnStart", &M::play_on_start), boolean("autoRandomSeed", &M::auto_random_seed),
            data::member<M>("randomSeed", &M::random_seed, read_seed, data::write_value<std::uint32_t>)};
  }
  // An optional hook that read_module finds by its signature; a changed parameter list would still
  // compile, but the check would silently stop running.
  static void check(const M& m, data::Problems& p) {
    // The negated comparison also catches NaN, which is not above anything: 0, -1 and NaN are
    // reported, 0.01 passes.
    if (!(m.duration > 0)) p.add("", kind, "duration", "must be above 0");
  }
};

// Must be declared before the emission module, whose field list uses module_table<ParticleBurst>;
// C++ requires a specialization to come before the first use that would instantiate it. Bursts
// have no to_json or from_json of their own here and are handled only as elements of that list.
template <>
struct Module<ParticleBurst> {
  using B = ParticleBurst;
  static constexpr const char* kind = "ParticleBurst";
  static std::vector<RecordTable<B>::Field> fields() {
    // At least one cycle is required, so "cycles": 0 is refused rather than read as a burst that
    // does nothing.
    return {number("time", &B::time), curve_field("count", &B::count), count("cycles", &B::cycles, 1, 100'000),
            number("interval", &B::interval)};
  }
};

template <>
struct Module<ParticleEmissionModule> {
  using E = ParticleEmissionModule;
  static constexpr const char* kind = "ParticleEmissionModule";
  static std::vector<RecordTable<E>::Field> fields() {
    // Starts from an empty vector, and placed() assigns the result to the member, so a given list
    // replaces the bursts the record held instead of adding to them.
    auto read_bursts = [](const Json& v, const Place& at) {
      std::vector<ParticleBurst> bursts;
      data::read_records(v, bursts, module_table<ParticleBurst>(), at, "expected a list of bursts");
      return bursts;
    };
    auto write_bursts = [](const std::vector<ParticleBurst>& b) { return data::write_records(b, module_table<ParticleBurst>()); };
    return {boolean("enabled", &E::enabled), curve_field("rateOverTime", &E::rate_over_time),
            placed("bursts", &E::bursts, read_bursts, write_bursts)};
  }
};

template <>
struct Module<ParticleShapeModule> {
  using S = ParticleShapeModule;
  static constexpr const char* kind = "ParticleShapeModule";
  static std::vector<RecordTable<S>::Field> fields() {
    // "boxSize" and "position" go through read_vec3, so [4, 2] is enough and gives z = 0.
    // "rotation" is a single number, not a vector.
    return {boolean("enabled", &S::enabled), named("shape", &S::shape, kShapeNames), number("radius", &S::radius),
            number("radiusThickness", &S::radius_thickness), number("arc", &S::arc), number("angle", &S::angle),
            vector("boxSize", &S::box_size), vector("position", &S::position), number("rotation", &S::rotation)};
  }
};

template <>
struct Module<ParticleColorOverLifetimeModule> {
  using C = ParticleColorOverLifetimeModule;
  static constexpr const char* kind = "ParticleColorOverLifetimeModule";
  static std::vector<RecordTable<C>::Field> fields() {
    // The colour here is a bare list of gradient keys, so unlike "startColor" it takes neither a
    // single colour nor the {"min", "max"} form.
    return {boolean("enabled", &C::enabled), data::member<C>("color", &C::color, read_gradient, write_gradient)};
  }
};

template <>
struct Module<ParticleSizeOverLifetimeModule> {
  using S = ParticleSizeOverLifetimeModule;
  static constexpr const char* kind = "ParticleSizeOverLifetimeModule";
  static std::vector<RecordTable<S>::Field> fields() {
    // "xMultiplier" and its siblings are members of the module itself, separate from the
    // "multiplier" that the object form of "x" may carry. Both can be given, and each is stored
    // and written in its own place.
    return {boolean("enabled", &S::enabled), boolean("separateAxes", &S::separate_axes), curve_field("x", &S::x),
            curve_field("y", &S::y), curve_field("z", &S::z), number("xMultiplier", &S::x_multiplier),
            number("yMultiplier", &S::y_multiplier), number("zMultiplier", &S::z_multiplier)};
  }
};

template <>
struct Module<ParticleNoiseModule> {
  using N = ParticleNoiseModule;
  static constexpr const char* kind = "ParticleNoiseModule";
  static std::vector<RecordTable<N>::Field> fields() {
    // The x strength has the bare key "strength", while the other two name their axis. A key
    // "strengthX" would therefore count as unknown.
    return {boolean("enabled", &N::enabled), boolean("separateAxes", &N::separate_axes),
            curve_field("strength", &N::strength_x), curve_field("strengthY", &N::strength_y),
            curve_field("strengthZ", &N::strength_z), number("frequency", &N::frequency),
            number("scrollSpeed", &N::scroll_speed)};
  }
};

// A module is one component field's value: its problems go back as that field's error.
template <class R>
void read_module(const Json& j, R& out) {
  data::Problems problems;
  // The extra check runs only when the table read returns true, so a record that could not be read
  // is not judged a second time. The requires test leaves the check out at compile time for
  // records without one; of the modules above, only the main one has it.
  if (module_table<R>().read(j, out, {&problems, ""})) {
    if constexpr (requires { Module<R>::check(out, problems); }) Module<R>::check(out, problems);
  }
  // Field readers assign into the record as they go, so when this throws, out may already hold
  // some of the new values and should not be used.
  if (!problems.empty()) data::raise_as_field_error(problems);
}

}  // namespace

// ---- Module records (found by the record codec through argument-dependent lookup) -------------

void to_json(Json& j, const ParticleMainModule& m) { j = module_table<ParticleMainModule>().write(m); }
// These overloads stay out of the unnamed namespace above because argument-dependent lookup
// ignores using-directives, including the implicit one that makes an unnamed namespace's members
// visible, and so would not find them there.
void from_json(const Json& j, ParticleMainModule& m) { read_module(j, m); }

void to_json(Json& j, const ParticleEmissionModule& e) { j = module_table<ParticleEmissionModule>().write(e); }
void from_json(const Json& j, ParticleEmissionModule& e) { read_module(j, e); }

void to_json(Json& j, const ParticleShapeModule& s) { j = module_table<ParticleShapeModule>().write(s); }
void from_json(const Json& j, ParticleShapeModule& s) { read_module(j, s); }

void to_json(Json& j, const ParticleColorOverLifetimeModule& c) { j = module_table<ParticleColorOverLifetimeModule>().write(c); }
void from_json(const Json& j, ParticleColorOverLifetimeModule& c) { read_module(j, c); }

void to_json(Json& j, const ParticleSizeOverLifetimeModule& s) { j = module_table<ParticleSizeOverLifetimeModule>().write(s); }
void from_json(const Json& j, ParticleSizeOverLifetimeModule& s) { read_module(j, s); }

void to_json(Json& j, const ParticleNoiseModule& n) { j = module_table<ParticleNoiseModule>().write(n); }
void from_json(const Json& j, ParticleNoiseModule& n) { read_module(j, n); }
namespace particles {

// The strings are the names scene data uses, so changing one breaks existing scenes even though
// the C++ still compiles. The six module fields of ParticleSystem are converted by the to_json and
// from_json pairs above, so a new module needs such a pair as well as a line here.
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
    // Goes through the renderer's accessors instead of binding a member, so loading a scene runs
    // set_shared_material. The template keyword is needed because c has a dependent type in this
    // generic lambda; without it the < would be parsed as a comparison.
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
