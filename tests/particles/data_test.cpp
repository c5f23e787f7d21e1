// Scene data of particle systems, renderers, lights and lens flares: reading, errors, writing back,
// copies, and the registered operations.
#include <fstream>
#include <sstream>

#include "engine/scene/class_registry.h"
#include "engine/scene/scene_data.h"
#include "platform/component_registry.h"
#include "tests/particles/particle_fixtures.h"

namespace kestrava::testing {
namespace {

using ParticleDataTest = ParticleTest;

// A list, not a Json: `{one}` would be that one value under one compiler and an array under another.
Json object_with(const std::vector<Json>& components) {
  // The name is part of what the error tests expect: their messages start with the file label,
  // then "Glitter: ".
  return {{"name", "Glitter"}, {"components", Json(components)}};
}

// One sample that fills all six modules and mixes the accepted forms: plain numbers, [min, max]
// pairs, a curve with a multiplier, a pair of curves, and colours as text or as lists. Some keys,
// such as the start delay, are left out on purpose so that defaults can be checked. Several tests
// share it, so a changed value here must be followed in their expectations.
const Json kSystem = Json::parse(R"({
  "class": "ParticleSystem",
  "fields": {
    "main": {"duration": 2, "looping": false, "startLifetime": [1, 2], "startSpeed": 50,
             "startSize": {"curve": [[0, 1], [1, 3]], "multiplier": 4}, "startColor": "#FF000080",
             "gravity": 9.5, "simulationSpace": "world", "simulationSpeed": 1.5, "maxParticles": 300,
             "playOnStart": false, "autoRandomSeed": false, "randomSeed": 42},
    "emission": {"rateOverTime": 25, "bursts": [{"time": 0.5, "count": [10, 20], "cycles": 2, "interval": 0.25}]},
    "shape": {"shape": "circle", "radius": 40, "radiusThickness": 0.5, "arc": 180, "rotation": 15, "position": [1, 2]},
    "colorOverLifetime": {"enabled": true, "color": [[0, [1, 1, 1, 1]], [1, "#00000000"]]},
    "sizeOverLifetime": {"enabled": true, "separateAxes": true, "x": 1, "y": {"curve": [[0, 0, 0, 2], [1, 1, 2, 0]]},
                         "xMultiplier": 2, "yMultiplier": 0.5, "zMultiplier": 3},
    "noise": {"enabled": true, "separateAxes": true, "strength": 2, "strengthY": {"min": [[0, 0]], "max": [[0, 1]]},
              "strengthZ": 4, "frequency": 0.05, "scrollSpeed": 0.3}
  }
})");

TEST_F(ParticleDataTest, SceneDataSetsEveryModule) {
  auto tree = scene_data::read_tree(object_with({kSystem}), "glitter.json");
  auto* ps = tree->get_component<ParticleSystem>();
  ASSERT_TRUE(ps);
  EXPECT_EQ(ps->main.duration, 2);
  EXPECT_FALSE(ps->main.looping);
  // The form of the value picks the mode: a two-number list becomes a random range, while an
  // object with "curve" becomes a curve.
  EXPECT_EQ(ps->main.start_lifetime.mode, CurveMode::two_constants);
  EXPECT_EQ(ps->main.start_lifetime.constant_min, 1);
  EXPECT_EQ(ps->main.start_size.mode, CurveMode::curve);
  // Halfway between the keys (0, 1) and (1, 3) the curve is 2, and the multiplier 4 makes it 8.
  EXPECT_FLOAT_EQ(ps->main.start_size.evaluate(0.5f), 8);
  // The last two of the eight hex digits are alpha: 0x80 is 128 of 255.
  EXPECT_NEAR(ps->main.start_color.color_max.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(ps->main.simulation_space, SimulationSpace::world);
  EXPECT_EQ(ps->main.simulation_speed, 1.5f);
  EXPECT_EQ(ps->main.max_particles, 300);
  EXPECT_FALSE(ps->main.play_on_start);
  EXPECT_EQ(ps->main.random_seed, 42u);
  EXPECT_EQ(ps->main.start_delay.constant(), 0) << "keys left out keep their defaults";
  EXPECT_EQ(ps->emission.rate_over_time.constant(), 25);
  ASSERT_EQ(ps->emission.bursts.size(), 1u);
  EXPECT_EQ(ps->emission.bursts[0].cycles, 2);
  EXPECT_EQ(ps->shape.shape, EmitterShape::circle);
  // The data gives only two numbers, so z is filled with 0.
  EXPECT_EQ(ps->shape.position, (Vec3{1, 2, 0}));
  EXPECT_EQ(ps->color_over_lifetime.color.keys.size(), 2u);
  EXPECT_TRUE(ps->size_over_lifetime.separate_axes);
  // The key is written with four numbers, [0, 0, 0, 2]. The two after time and value are what set
  // this flag; a two-number key has none to give.
  EXPECT_TRUE(ps->size_over_lifetime.y.curve_max.keys[0].has_tangents);
  EXPECT_EQ(ps->size_over_lifetime.z_multiplier, 3);
  EXPECT_EQ(ps->noise.strength().constant(), 2);
  EXPECT_EQ(ps->noise.strength_y.mode, CurveMode::two_curves);
  EXPECT_EQ(ps->noise.strength_z.constant(), 4);
  EXPECT_EQ(ps->noise.scroll_speed, 0.3f);
}

TEST_F(ParticleDataTest, WritesBackWhatItRead) {
  Json renderer = {{"class", "ParticleRenderer"},
                   {"fields", {{"blend", "additive"}, {"minParticleSize", 0.02}, {"sortMode", "youngestInFront"}}}};
  Json light = {{"class", "Light"}, {"fields", {{"color", "#FFCC00"}, {"intensity", 2.5}, {"range", 80}}}};
  Json flare = {{"class", "LensFlare"}, {"fields", {{"brightness", 3}, {"size", 40}}}};
  auto tree = scene_data::read_tree(object_with({kSystem, renderer, light, flare}), "glitter.json");
  const Json written = scene_data::write_tree(*tree);
  auto again = scene_data::read_tree(written, "written.json");
  // Compares the second writing with the first, not with the input, because the writer need not
  // repeat the input's short forms or leave out the same keys. A field lost in both writings would
  // still compare equal here, so the checks below look at the values themselves.
  EXPECT_EQ(scene_data::write_tree(*again), written);
  auto* ps = again->get_component<ParticleSystem>();
  EXPECT_EQ(ps->noise.strength_y, tree->get_component<ParticleSystem>()->noise.strength_y);
  EXPECT_EQ(ps->size_over_lifetime.y, tree->get_component<ParticleSystem>()->size_over_lifetime.y);
  auto* r = again->get_component<ParticleRenderer>();
  EXPECT_EQ(r->blend, ParticleBlend::additive);
  EXPECT_FLOAT_EQ(r->min_particle_size, 0.02f);
  EXPECT_EQ(r->sort_mode, ParticleSortMode::youngest_in_front);
  EXPECT_EQ(again->get_component<Light>()->intensity, 2.5f);
  // Hex CC is 204, and 204 / 255 is 0.8.
  EXPECT_EQ(again->get_component<Light>()->color.g, 0.8f);
  EXPECT_EQ(again->get_component<LensFlare>()->brightness, 3);
}

TEST_F(ParticleDataTest, TheAuthorsGuideExampleLoads) {
  // Reads the guide from the source tree, so this test fails when the guide's example stops
  // loading. The path is built from a compile-time definition and does not depend on the working
  // directory.
  std::ifstream in(std::string(KESTRAVA_SOURCE_DIR) + "/docs/particles.md");
  ASSERT_TRUE(in) << "docs/particles.md";
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  // Takes the first json block in the guide, so an example put before it would be tested instead.
  // The 8 below is the length of the opening mark with its newline: a block found at 100 has its
  // text from 108, and with the closing mark at 300 the text is 192 characters long.
  const auto begin = doc.find("```json\n");
  ASSERT_NE(begin, std::string::npos);
  const auto end = doc.find("```", begin + 8);
  const Json component = Json::parse(doc.substr(begin + 8, end - begin - 8));
  auto tree = scene_data::read_tree(object_with({component}), "docs/particles.md");
  // The copy is what runs in the scene and is checked after the frames; the tree that was read
  // serves as its pattern.
  SceneObject& copy = scenes::copy_object(*tree);
  auto* ps = copy.get_component<ParticleSystem>();
  ASSERT_TRUE(ps);
  EXPECT_EQ(ps->emission.bursts.size(), 1u);
  frames(3);
  // The number comes from the burst in the guide's example, so a change to that burst needs the
  // same change here.
  EXPECT_EQ(ps->particle_count(), 80u) << "its burst fired";
}

TEST_F(ParticleDataTest, BadValuesNameTheirPlace) {
  struct Case {
    const char* fields;
    // Part of the expected message. Some cases give only its tail, so the loop checks the
    // beginning of the message separately.
    const char* says;
  };
  // Each entry holds exactly one mistake, because the loop expects exactly one problem. The place
  // in a message runs from the component's field, through a list index such as bursts[0] where
  // there is one, to the record and its key.
  const Case cases[] = {
      {R"({"main": {"duraton": 2}})", "ParticleSystem.main: ParticleMainModule.duraton: unknown key"},
      {R"({"main": {"duration": 0}})", "ParticleSystem.main: ParticleMainModule.duration: must be above 0"},
      {R"({"main": {"maxParticles": -1}})", "ParticleSystem.main: ParticleMainModule.maxParticles: out of range"},
      {R"({"main": {"simulationSpace": "screen"}})", "ParticleSystem.main: ParticleMainModule.simulationSpace: expected one of local, world"},
      {R"({"main": {"startSpeed": [1, 2, 3]}})", "ParticleSystem.main: ParticleMainModule.startSpeed: expected [min, max]"},
      {R"({"main": {"startSize": {"curve": [[1, 0], [0, 1]]}}})", "keys must be in time order"},
      {R"({"main": {"startColor": {"min": "#FFFFFF"}}})", "needs both \"min\" and \"max\""},
      {R"({"emission": {"bursts": [{"time": 1, "cycles": 0}]}})", "ParticleSystem.emission: bursts[0]: ParticleBurst.cycles: out of range"},
      {R"({"noise": {"strength": "loud"}})", "ParticleSystem.noise: ParticleNoiseModule.strength: expected a number"},
      {R"({"shape": {"shape": "star"}})", "ParticleSystem.shape: ParticleShapeModule.shape: expected one of circle, cone, box, edge"},
      {R"({"colorOverLifetime": {"color": [[0, "nope"]]}})", "ParticleSystem.colorOverLifetime: ParticleColorOverLifetimeModule.color: [0]"},
  };
  for (const Case& c : cases) {
    Json component = {{"class", "ParticleSystem"}, {"fields", Json::parse(c.fields)}};
    try {
      scene_data::read_tree(object_with({component}), "bad.json");
      // Reached only when read_tree did not throw, that is, when the bad value was accepted. The
      // loop then goes on with the next case.
      ADD_FAILURE() << "accepted " << c.fields;
    } catch (const scene_data::DataError& e) {
      // Fatal, because the lines below read problems[0]. A failure here also ends the test,
      // leaving the later cases unchecked.
      ASSERT_EQ(e.problems.size(), 1u) << c.fields;
      EXPECT_NE(e.problems[0].find("bad.json: Glitter: ParticleSystem."), std::string::npos) << e.problems[0];
      EXPECT_NE(e.problems[0].find(c.says), std::string::npos) << e.problems[0];
    }
  }
}

TEST_F(ParticleDataTest, CopiesKeepTheModulesAndGetTheirOwnMaterialAndParticles) {
  auto tree = scene_data::read_tree(object_with({kSystem, {{"class", "ParticleRenderer"}}}), "glitter.json");
  auto shared = std::make_shared<Material>();
  shared->set_color("_TintColor", {1, 1, 1, 1});
  // Set on the tree before copying, so both copies start out with the same material object; the
  // check on the first copy compares pointers, not colours.
  tree->get_component<ParticleRenderer>()->set_shared_material(shared);
  SceneObject& a = scenes::copy_object(*tree);
  SceneObject& b = scenes::copy_object(*tree);
  EXPECT_EQ(a.get_component<ParticleSystem>()->main.max_particles, 300);
  EXPECT_EQ(a.get_component<ParticleRenderer>()->shared_material(), shared);
  // Asking for material() and not shared_material() gives this renderer a material of its own to
  // change. If the write went to the shared one, the second copy's tint below would turn blue as
  // well.
  a.get_component<ParticleRenderer>()->material()->set_color("_TintColor", {0, 0, 1, 1});
  EXPECT_EQ(b.get_component<ParticleRenderer>()->tint(), (Color{1, 1, 1, 1}));
  a.get_component<ParticleSystem>()->emit(5);
  EXPECT_EQ(b.get_component<ParticleSystem>()->particle_count(), 0u);
}

TEST_F(ParticleDataTest, OperationsPlayStopPauseAndClear) {
  ParticleSystem& ps = quiet_system();
  // Keeps the system from starting by itself, so the particles counted below come from the Play
  // operation.
  ps.main.play_on_start = false;
  ps.emission.rate_over_time = 30;
  EXPECT_EQ(call_operation(ps.object(), "Play", nullptr), 1);
  frames(10);
  // A rate of 30 a second gives one particle in each frame of a thirtieth of a second, so ten
  // frames make ten.
  EXPECT_EQ(ps.particle_count(), 10u);
  call_operation(ps.object(), "Pause", nullptr);
  EXPECT_TRUE(ps.is_paused());
  // Play comes again because the system is paused at this point; Stop is then tried on a playing
  // system. Stop is checked by the end of emission and Clear by the particle count.
  call_operation(ps.object(), "Play", nullptr);
  call_operation(ps.object(), "Stop", nullptr);
  EXPECT_FALSE(ps.is_emitting());
  call_operation(ps.object(), "Clear", nullptr);
  EXPECT_EQ(ps.particle_count(), 0u);
  const ClassInfo* info = registry::find("ParticleSystem");
  // Fatal, since the loop below dereferences info.
  ASSERT_TRUE(info);
  // These are the names used in scene data, not the C++ member names: "colorOverLifetime" stands
  // for color_over_lifetime.
  for (const char* f : {"main", "emission", "shape", "colorOverLifetime", "sizeOverLifetime", "noise"})
    EXPECT_TRUE(registry::find_field(*info, f)) << f;
  for (const char* cls : {"ParticleRenderer", "Light", "LensFlare"}) EXPECT_TRUE(registry::find(cls)) << cls;
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

// Every record kind inside the particle system's fields: the field, then the record's place and
// Record.field.
TEST_F(ParticleDataTest, EveryRecordKindNamesUnknownKeysAndWrongTypesByPlaceAndField) {
  struct Case {
    const char* fields;
    // Unlike in BadValuesNameTheirPlace, this text starts at "ParticleSystem.", so the loop can
    // join it to the file and object names and check the whole place in one search.
    const char* says;
  };
  // The first group misspells or invents a key in one kind of record after another; the group
  // after the blank line gives a known key a value of the wrong type. Curves and colours sit
  // inside a module's field, so their place has one more step, such as "startSize:
  // MinMaxCurve.curve". Types are not converted: 1 is refused where true or false is expected. The
  // last entry replaces a whole module with a number.
  const Case cases[] = {
      {R"({"emission": {"rate": 3}})", "ParticleSystem.emission: ParticleEmissionModule.rate: unknown key (known: enabled, rateOverTime, bursts)"},
      {R"({"emission": {"bursts": [{"time": 1, "count": 2, "repeat": 1}]}})",
       "ParticleSystem.emission: bursts[0]: ParticleBurst.repeat: unknown key"},
      {R"({"shape": {"radious": 3}})", "ParticleSystem.shape: ParticleShapeModule.radious: unknown key"},
      {R"({"colorOverLifetime": {"gradient": []}})",
       "ParticleSystem.colorOverLifetime: ParticleColorOverLifetimeModule.gradient: unknown key"},
      {R"({"sizeOverLifetime": {"w": 1}})", "ParticleSystem.sizeOverLifetime: ParticleSizeOverLifetimeModule.w: unknown key"},
      {R"({"noise": {"octaves": 2}})", "ParticleSystem.noise: ParticleNoiseModule.octaves: unknown key"},
      {R"({"main": {"startSize": {"curve": [[0, 1]], "multiplyer": 2}}})",
       "ParticleSystem.main: startSize: MinMaxCurve.multiplyer: unknown key (known: constant, multiplier, curve, min, max)"},
      {R"({"main": {"startColor": {"min": "#FFFFFF", "max": "#000000", "mid": "#888888"}}})",
       "ParticleSystem.main: startColor: MinMaxColor.mid: unknown key"},

      {R"({"main": {"looping": 1}})", "ParticleSystem.main: ParticleMainModule.looping: expected true or false"},
      {R"({"emission": {"bursts": [{"time": "soon"}]}})", "ParticleSystem.emission: bursts[0]: ParticleBurst.time: expected a number"},
      {R"({"shape": {"boxSize": 4}})", "ParticleSystem.shape: ParticleShapeModule.boxSize: expected [x, y] or [x, y, z]"},
      {R"({"colorOverLifetime": {"enabled": "on"}})",
       "ParticleSystem.colorOverLifetime: ParticleColorOverLifetimeModule.enabled: expected true or false"},
      {R"({"sizeOverLifetime": {"xMultiplier": "two"}})",
       "ParticleSystem.sizeOverLifetime: ParticleSizeOverLifetimeModule.xMultiplier: expected a number"},
      {R"({"noise": {"frequency": []}})", "ParticleSystem.noise: ParticleNoiseModule.frequency: expected a number"},
      {R"({"main": {"startSize": {"curve": 3}}})", "ParticleSystem.main: startSize: MinMaxCurve.curve: expected a list of keys"},
      {R"({"main": {"startColor": {"min": 1, "max": "#000000"}}})", "ParticleSystem.main: startColor: MinMaxColor.min: expected colour"},
      {R"({"main": 3})", "ParticleSystem.main: expected an object, got 3"},
  };
  for (const Case& c : cases) {
    Json component = {{"class", "ParticleSystem"}, {"fields", Json::parse(c.fields)}};
    try {
      scene_data::read_tree(object_with({component}), "bad.json");
      ADD_FAILURE() << "accepted " << c.fields;
    } catch (const scene_data::DataError& e) {
      // One mistake must give one problem: an unknown key or a wrong type must not bring further
      // messages about the same record.
      ASSERT_EQ(e.problems.size(), 1u) << c.fields;
      EXPECT_NE(e.problems[0].find(std::string("bad.json: Glitter: ") + c.says), std::string::npos) << e.problems[0];
    }
  }
}

// Each module record, and each form of a curve and a colour, writes what reads back the same.
TEST_F(ParticleDataTest, EveryModuleRecordWritesWhatReadsBack) {
  const Json fields = kSystem["fields"];
  // Reads one field, writes it through the registered getter, reads the result and writes it once
  // more; the two writings must be equal. Going field by field lets a failure name its module. It
  // returns the second tree, so the callers' checks see values that have passed through the
  // writer.
  auto round_trip = [](const std::string& field, const Json& value) {
    Json component = {{"class", "ParticleSystem"}, {"fields", {{field, value}}}};
    auto tree = scene_data::read_tree(object_with({component}), "glitter.json");
    const Json written = registry::find_field(*registry::find("ParticleSystem"), field)->get(*tree->get_component<ParticleSystem>());
    Json again_component = {{"class", "ParticleSystem"}, {"fields", {{field, written}}}};
    auto again = scene_data::read_tree(object_with({again_component}), "written.json");
    // Must stay an EXPECT: the ASSERT macros return without a value, which does not compile in a
    // lambda that returns the tree.
    EXPECT_EQ(registry::find_field(*registry::find("ParticleSystem"), field)->get(*again->get_component<ParticleSystem>()),
              written)
        << field;
    return again;
  };
  // Plain auto copies the record. What round_trip returns is a temporary that ends with this
  // statement, so a reference into it should not be kept.
  auto main = round_trip("main", fields["main"])->get_component<ParticleSystem>()->main;
  EXPECT_EQ(main.start_size.mode, CurveMode::curve);
  EXPECT_EQ(main.start_lifetime.mode, CurveMode::two_constants);
  EXPECT_EQ(main.random_seed, 42u);
  // The sample has only a single start colour, so the two-colour form gets its own data here, with
  // one end as text and the other as a list. The tree is kept in a variable because it is used on
  // the next line.
  auto between = round_trip("main", Json::parse(R"({"startColor": {"min": "#FF0000", "max": [0, 0, 1, 0.5]}})"));
  EXPECT_TRUE(between->get_component<ParticleSystem>()->main.start_color.random_between_two);
  EXPECT_EQ(round_trip("emission", fields["emission"])->get_component<ParticleSystem>()->emission.bursts.size(), 1u);
  EXPECT_EQ(round_trip("shape", fields["shape"])->get_component<ParticleSystem>()->shape.shape, EmitterShape::circle);
  EXPECT_EQ(round_trip("colorOverLifetime", fields["colorOverLifetime"])
                ->get_component<ParticleSystem>()->color_over_lifetime.color.keys.size(),
            2u);
  // Checks that the tangents are written out too. A writer that kept only time and value would
  // lose this flag on the second reading.
  EXPECT_TRUE(round_trip("sizeOverLifetime", fields["sizeOverLifetime"])
                  ->get_component<ParticleSystem>()->size_over_lifetime.y.curve_max.keys[0].has_tangents);
  // The pair of curves must not collapse into a single curve or a constant on its way through the
  // writer.
  EXPECT_EQ(round_trip("noise", fields["noise"])->get_component<ParticleSystem>()->noise.strength_y.mode,
            CurveMode::two_curves);
}

}  // namespace
}  // namespace kestrava::testing
