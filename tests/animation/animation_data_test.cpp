/*
 * Checks the JSON form of animation clips and animator controllers: what parsing yields, which
 * message malformed data gives, and that data written out reads back the same. Text goes through
 * clip_from and controller_from, where bad data throws AnimationDataError. The package test goes
 * through archive::decode_asset instead, where a failure is a returned result. Controllers name
 * clips by path, so clips are built first and handed over in a map or through a lookup function.
 * Malformed inputs sit in tables that one loop runs through.
 */
#include <gtest/gtest.h>

#include "engine/animation/animation_registration.h"
#include "engine/archive/asset_decoders.h"
#include "engine/archive/package_manifest.h"
#include "tests/animation/animation_fixtures.h"

namespace kestrava::testing {
namespace {

// Clips name the test components' classes, which the engine registers when it starts.
class AnimationData : public AnimationTest {};

// Keys come in two forms: a [time, value] pair, which takes the curve's interpolation, and an
// object, which can set its own along with tangents. The second curve leaves out path, component
// and interpolation, so it addresses the object itself and falls back to the defaults.
TEST_F(AnimationData, ReadsAClipWithEveryKindOfKeyAndEvent) {
  auto clip = clip_from(R"({
    "length": 2, "loop": true,
    "curves": [
      {"path": "Photo", "component": "Animated", "property": "colour.a", "interpolation": "smooth",
       "keys": [[0, 0], {"time": 1, "value": 1, "inTangent": 0.5, "outTangent": -0.5, "interpolation": "constant"}]},
      {"property": "position.x", "keys": [[0, 1]]}
    ],
    "events": [
      {"time": 1.5, "operation": "Say", "argument": 2.5},
      {"time": 0.5, "operation": "Say", "argument": "hi"},
      {"time": 1.5, "operation": "Say", "argument": 7},
      {"time": 0, "operation": "Ping"}
    ]})");
  EXPECT_FLOAT_EQ(clip->length, 2);
  EXPECT_TRUE(clip->loop);
  // ASSERT, not EXPECT, guards a count wherever the next lines index into the vector; a wrong size
  // must end the test before an out-of-range access.
  ASSERT_EQ(clip->curves.size(), 2u);
  const AnimationCurve& c = clip->curves[0];
  EXPECT_EQ(c.path, "Photo");
  EXPECT_EQ(c.component, "Animated");
  EXPECT_EQ(c.property, "colour.a");
  ASSERT_EQ(c.keys.size(), 2u);
  EXPECT_EQ(c.keys[0].interpolation, KeyInterpolation::Smooth);  // the curve's default
  // The key's own "constant" wins over the curve's "smooth".
  EXPECT_EQ(c.keys[1].interpolation, KeyInterpolation::Constant);
  EXPECT_FLOAT_EQ(c.keys[1].in_tangent, 0.5f);
  EXPECT_FLOAT_EQ(c.keys[1].out_tangent, -0.5f);
  // Neither the curve nor its key names an interpolation here, so the key gets linear.
  EXPECT_EQ(clip->curves[1].keys[0].interpolation, KeyInterpolation::Linear);
  // Events in time order; equal times keep their listed order.
  ASSERT_EQ(clip->events.size(), 4u);
  // The listed times 1.5, 0.5, 1.5, 0 become 0, 0.5, 1.5, 1.5: "Ping", listed last, comes first,
  // and 2.5 stays ahead of 7. A sort that is not stable could swap the last two.
  EXPECT_EQ(clip->events[0].operation, "Ping");
  // An event without an "argument" key is told apart from one that has an argument.
  EXPECT_FALSE(clip->events[0].has_argument());
  EXPECT_EQ(clip->events[1].argument_text(), "hi");
  EXPECT_EQ(clip->events[2].argument_text(), "2.5");
  EXPECT_EQ(clip->events[3].argument_text(), "7");
  // The text "7" does not show which type is held. A JSON number without a fraction must stay a
  // 32-bit integer and not become a float.
  EXPECT_TRUE(std::holds_alternative<std::int32_t>(clip->events[3].argument));
}

// Without a "length" key, the length is the latest time found among the keys and the events.
TEST_F(AnimationData, ClipWithoutLengthEndsAtItsLastKeyOrEvent) {
  // The last key is at 1.5 and the event at 0.5, so the key decides.
  EXPECT_FLOAT_EQ(clip_from(R"({"curves": [{"property": "scale.x", "keys": [[0, 1], [1.5, 2]]}],
                               "events": [{"time": 0.5, "operation": "Ping"}]})")->length, 1.5f);
  EXPECT_FLOAT_EQ(clip_from(R"({"events": [{"time": 3, "operation": "Ping"}]})")->length, 3);
  // With neither keys nor events there is no time to take, and the length is zero. An empty object
  // is a valid clip.
  EXPECT_FLOAT_EQ(clip_from(R"({})")->length, 0);
}

struct BadCase {
  const char* json;
  const char* problem;  // a substring of the one message expected
};

// A row gives one faulty text and a part of the message it must cause. Rows that spell out a place
// such as curves[0].keys[1] also pin the index path, which counts from zero.
TEST_F(AnimationData, ReportsEveryBadClipWithItsPlace) {
  // A curve without "component" may only name a property of the object, so scale.x passes and
  // position.w does not. With a component, the property is a field of that class: "colour" needs a
  // channel, "amount" must not have one, and "text" cannot be animated at all. In the last row
  // 3000000000 is above 2147483647, the largest 32-bit integer.
  const BadCase cases[] = {
      {R"([])", "an animation clip is a JSON object"},
      {R"({"lenght": 2})", "clip.json: AnimationClip.lenght: unknown key"},
      {R"({"length": -1})", "length: times are seconds"},
      {R"({"length": "2"})", "length: expected a number"},
      {R"({"loop": 1})", "loop: expected true or false"},
      {R"({"curves": {}})", "curves: expected an array"},
      {R"({"curves": [{"property": "position.x"}]})", "curves[0]: AnimationCurve.keys: needs at least one key"},
      {R"({"curves": [{"keys": [[0, 1]]}]})", "curves[0]: AnimationCurve.property: missing"},
      {R"({"curves": [{"property": "position.w", "keys": [[0, 1]]}]})", "\"position.w\" is not a property of an object"},
      {R"({"curves": [{"property": "anchoredPosition.y", "keys": [[0, 1]]}]})",
       "curves[0]: AnimationCurve.property: \"anchoredPosition.y\" is not a property of an object"},
      {R"({"curves": [{"property": "sizeDelta.x", "keys": [[0, 1]]}]})",
       "curves[0]: AnimationCurve.property: \"sizeDelta.x\" is not a property of an object"},
      {R"({"curves": [{"component": "Imgae", "property": "amount", "keys": [[0, 1]]}]})",
       "curves[0]: AnimationCurve.component: unknown component class \"Imgae\""},
      {R"({"curves": [{"component": "Animated", "property": "amout", "keys": [[0, 1]]}]})",
       "no field \"amout\" in class Animated"},
      {R"({"curves": [{"component": "Animated", "property": "colour", "keys": [[0, 1]]}]})",
       "animate one of its channels (colour.r, g, b, a)"},
      {R"({"curves": [{"component": "Animated", "property": "colour.x", "keys": [[0, 1]]}]})",
       "\"x\" is not a channel of field \"colour\""},
      {R"({"curves": [{"component": "Animated", "property": "text", "keys": [[0, 1]]}]})", "cannot be animated"},
      {R"({"curves": [{"component": "Animated", "property": "amount.x", "keys": [[0, 1]]}]})", "has no channels"},
      {R"({"curves": [{"component": "Animated", "property": "material", "keys": [[0, 1]]}]})",
       "animate one of its parameters"},
      {R"({"curves": [{"property": "scale.x", "keys": [[1, 1], [0.5, 2]]}]})",
       "curves[0].keys[1]: AnimationKey.time: keys must be in time order"},
      {R"({"curves": [{"property": "scale.x", "keys": [[0, 1, 2]]}]})", "a key is [time, value]"},
      {R"({"curves": [{"property": "scale.x", "keys": [{"time": 0}]}]})", "curves[0].keys[0]: AnimationKey.value: missing"},
      {R"({"curves": [{"property": "scale.x", "keys": [{"time": 0, "value": 1, "interpolation": "cubic"}]}]})",
       "expected \"constant\", \"linear\" or \"smooth\""},
      {R"({"length": 1, "events": [{"time": 2, "operation": "Ping"}]})", "events[0]: AnimationEvent.time: after the clip's end"},
      {R"({"events": [{"time": 0}]})", "events[0]: AnimationEvent.operation: missing"},
      {R"({"events": [{"time": 0, "operation": ""}]})", "events[0]: AnimationEvent.operation: is empty"},
      {R"({"events": [{"time": 0, "operation": "Say", "argument": [1]}]})", "expected a string, an integer or a number"},
      {R"({"events": [{"time": 0, "operation": "Say", "argument": 3000000000}]})", "integer out of 32-bit range"},
  };
  for (const BadCase& c : cases) {
    try {
      clip_from(c.json);
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
      // remaining rows still run.
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const animation::AnimationDataError& e) {
      ASSERT_FALSE(e.problems.empty());
      // The JSON is printed with the failure because all rows share this line, and the line number
      // alone would not tell which row failed.
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << c.json << "\n  got: " << e.what();
    }
  }
}

// Parsing collects problems and throws once at the end, so an author sees them together. This text
// has a negative length, an unknown property, an empty key list and a number as the operation,
// which makes at least four. The lower bound leaves room for further messages about the same text.
TEST_F(AnimationData, ReportsAllProblemsAtOnce) {
  try {
    clip_from(R"({"length": -1, "curves": [{"property": "nope", "keys": []}], "events": [{"operation": 3}]})");
    FAIL();
  } catch (const animation::AnimationDataError& e) {
    EXPECT_GE(e.problems.size(), 4u) << e.what();
  }
}

// Two tests share this text and check positions in it, so reordering it breaks them. Parameters
// are isLoop 0, isFade 1, isFinish 2; states are Intro 0, Loop 1, End 2, Empty 3. A parameter may
// be a bare name or an object, "*" as "from" means any state, and Intro and End use the same clip
// on purpose.
const char* kController = R"({
  "parameters": ["isLoop", {"name": "isFade", "default": true}, "isFinish"],
  "states": [
    {"name": "Intro", "clip": "intro"},
    {"name": "Loop", "clip": "loop", "speed": 2},
    {"name": "End", "clip": "intro"},
    {"name": "Empty"}
  ],
  "defaultState": "Loop",
  "transitions": [
    {"from": "Intro", "to": "Loop", "exitTime": 1},
    {"from": "*", "to": "End", "conditions": [{"parameter": "isFinish"}, {"parameter": "isFade", "value": false}]}
  ]
})";

// Names in the text become indices in the controller: states and parameters are referred to by
// their position in the lists.
TEST_F(AnimationData, ReadsAController) {
  auto intro = clip_from(R"({"length": 2})", "intro");
  auto loop = clip_from(R"({"length": 0.5, "loop": true})", "loop");
  // The map's keys are the strings that the states' "clip" entries are looked up by.
  auto ctl = controller_from(kController, {{"intro", intro}, {"loop", loop}});
  ASSERT_EQ(ctl->parameters.size(), 3u);
  // A parameter given as a bare name starts as false.
  EXPECT_FALSE(ctl->parameters[0].default_value);
  EXPECT_TRUE(ctl->parameters[1].default_value);
  ASSERT_EQ(ctl->states.size(), 4u);
  // Compares pointers: the state must refer to the very clip that was passed in, not to an equal
  // one.
  EXPECT_EQ(ctl->states[1].clip, loop);
  EXPECT_FLOAT_EQ(ctl->states[1].speed, 2);
  // A state may have no clip; code that walks the states has to expect null here.
  EXPECT_EQ(ctl->states[3].clip, nullptr);
  // The default is the second state, so a parser that ignored "defaultState" and took the first
  // one would fail here.
  EXPECT_EQ(ctl->default_state, 1);
  ASSERT_EQ(ctl->transitions.size(), 2u);
  EXPECT_TRUE(ctl->transitions[0].has_exit_time);
  // "*" is stored as the any_state marker in place of a state index.
  EXPECT_EQ(ctl->transitions[1].from, AnimatorTransition::any_state);
  EXPECT_EQ(ctl->transitions[1].to, 2);
  ASSERT_EQ(ctl->transitions[1].conditions.size(), 2u);
  EXPECT_EQ(ctl->transitions[1].conditions[0].parameter, 2);
  // A condition without "value" waits for the parameter to be true; waiting for false has to be
  // written out, as the second condition does.
  EXPECT_TRUE(ctl->transitions[1].conditions[0].value);
  EXPECT_FALSE(ctl->transitions[1].conditions[1].value);
  // A clip used by two states counts once.
  auto clips = ctl->clips();
  // Four states give two clips: Intro and End share one, and Empty adds none. The order is that of
  // first use.
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0], intro);
  EXPECT_EQ(clips[1], loop);
}

TEST_F(AnimationData, ReportsEveryBadControllerWithItsPlace) {
  // The only clip the lookup knows is "c", which makes "missing" in the table an unresolved path.
  auto clip = clip_from(R"({"length": 1})", "c");
  // States without a clip and transitions from "A" to itself are valid, so the rows use them as
  // the smallest surroundings for the one fault they show. For example, A to A with neither
  // conditions nor "exitTime" fails for that lack and not for its target.
  const BadCase cases[] = {
      {R"({"states": []})", "states: needs at least one state"},
      {R"({"states": [{"name": "A", "clip": "missing"}]})", "states[0]: AnimatorState.clip: no clip \"missing\" in the test"},
      {R"({"states": [{"name": "A"}, {"name": "A"}]})", "states[1]: AnimatorState.name: state \"A\" is defined twice"},
      {R"({"states": [{"name": "*"}]})", "\"*\" stands for any state"},
      {R"({"states": [{"clip": "c"}]})", "states[0]: AnimatorState.name: a state needs a name"},
      {R"({"states": [{"name": "A", "speed": -1}]})", "states[0]: AnimatorState.speed: cannot be negative"},
      {R"({"states": [{"name": "A"}], "defaultState": "B"})", "defaultState: no state named \"B\""},
      {R"({"states": [{"name": "A"}], "parameters": ["p", "p"]})", "parameters[1]: AnimatorParameter.name: parameter \"p\" is defined twice"},
      {R"({"states": [{"name": "A"}], "parameters": [{"name": "p", "default": 1}]})", "parameters are booleans"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})",
       "transitions[0]: AnimatorTransition.to: no state named \"B\""},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]})",
       "transitions[0]: a transition needs conditions, an \"exitTime\", or both"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "q"}]}]})",
       "transitions[0].conditions[0]: TransitionCondition.parameter: no parameter named \"q\""},
      {R"({"states": [{"name": "A"}], "transitions": [{"to": "A", "exitTime": 1}]})", "transitions[0]: AnimatorTransition.from: missing"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "exitTime": -2}]})",
       "transitions[0]: AnimatorTransition.exitTime: cannot be negative"},
      {R"({"states": [{"name": "A"}], "sates": []})", "sates: unknown key"},
  };
  for (const BadCase& c : cases) {
    try {
      controller_from(c.json, {{"c", clip}});
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const animation::AnimationDataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << c.json << "\n  got: " << e.what();
      // Whatever the fault, the message must also name the document it was found in.
      EXPECT_NE(std::string(e.what()).find("controller.json: "), std::string::npos) << e.what();
    }
  }
}

// The theme-package loader decodes both kinds through the decoders this module registers.
TEST_F(AnimationData, PackageDecodersReadClipsAndControllers) {
  // Has to come before the decode_asset calls below, which rely on these decoders for the two
  // kinds set in the records.
  animation::register_animation_decoders();
  auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  archive::ManifestAsset clip_record;
  clip_record.path = "animation/Intro.anim.json";
  clip_record.kind = "animation_clip";
  const auto clip_bytes = bytes(R"({"length": 2.5, "events": [{"time": 1, "operation": "Ping"}]})");
  // Null until the clip has been decoded. The lookup below captures it by reference, so it sees
  // the value assigned later; the controller must therefore be decoded after the clip.
  AssetRef<Asset> decoded_clip;
  // Plays the part of the package loader with three outcomes: the decoded clip, an asset of
  // another kind, and a failure with a message.
  auto load = [&](std::string_view path) -> archive::Result<AssetRef<Asset>> {
    if (path == clip_record.path) return decoded_clip;
    if (path == "textures/a.png")
      return AssetRef<Asset>(std::make_shared<archive::BytesAsset>("texture", std::vector<std::uint8_t>{}));
    return archive::Result<AssetRef<Asset>>::failure("cannot load \"" + std::string(path) + "\"");
  };
  auto r = archive::decode_asset({clip_record, clip_bytes, load});
  // The result may be dereferenced only on success, so a failed decode ends the test here and
  // shows its message.
  ASSERT_TRUE(r) << r.error();
  decoded_clip = *r;
  // Decoders return the base Asset type. The cast gives null if the asset is of another class,
  // which the next check catches.
  auto clip = std::dynamic_pointer_cast<AnimationClip>(decoded_clip);
  ASSERT_NE(clip, nullptr);
  EXPECT_FLOAT_EQ(clip->length, 2.5f);

  archive::ManifestAsset ctl_record;
  ctl_record.path = "animation/Main.controller.json";
  ctl_record.kind = "animator_controller";
  const auto ctl_bytes = bytes(R"({"states": [{"name": "Intro", "clip": "animation/Intro.anim.json"}]})");
  auto c = archive::decode_asset({ctl_record, ctl_bytes, load});
  ASSERT_TRUE(c) << c.error();
  auto ctl = std::dynamic_pointer_cast<AnimatorController>(*c);
  ASSERT_NE(ctl, nullptr);
  // The state holds the same object that the lookup returned, so the clip was not decoded a second
  // time.
  EXPECT_EQ(ctl->states[0].clip, clip);

  // Errors come back as messages: bad JSON, bad data, a path of another kind or none.
  const std::pair<std::string, const char*> bad[] = {
      {R"({"length": )", "line 1"},
      {R"({"length": -2, "loop": 3})", "length: times are seconds"},
  };
  // Broken JSON is reported with its line in the text. The second text has two faults, and only
  // the message for the length is checked.
  for (const auto& [text, problem] : bad) {
    auto b = bytes(text);
    auto got = archive::decode_asset({clip_record, b, load});
    ASSERT_FALSE(got) << text;
    EXPECT_NE(got.error().find(problem), std::string::npos) << got.error();
  }
  const std::pair<std::string, const char*> bad_ctl[] = {
      {R"({"states": [{"name": "A", "clip": "textures/a.png"}]})", "is a texture, not an animation_clip"},
      {R"({"states": [{"name": "A", "clip": "animation/none.json"}]})", "cannot load \"animation/none.json\""},
  };
  // The clip record is not needed here: both texts are valid controllers whose clip path leads to
  // the wrong thing. The lookup's own "cannot load" message must come through in the controller's
  // error.
  for (const auto& [text, problem] : bad_ctl) {
    auto b = bytes(text);
    auto got = archive::decode_asset({ctl_record, b, load});
    ASSERT_FALSE(got) << text;
    EXPECT_NE(got.error().find(problem), std::string::npos) << got.error();
  }
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

// Every record kind of clips and controllers says where it is and which Record.field is wrong.
TEST_F(AnimationData, EveryRecordKindNamesUnknownKeysAndWrongTypesByPlaceAndField) {
  // The flag picks the parser, so clips and controllers can share one table and one loop.
  struct Case {
    bool controller;
    const char* json;
    const char* problem;
  };
  // The first half has unknown keys, the second half wrong types. An expected message runs
  // document, place, Record.field, and the place is left out for a key at the top level. Keys are
  // case-sensitive, so "defaultstate" is unknown. In the pair ["a", 1] the fault is reported as
  // AnimationKey.time, since the first element is the time.
  const Case cases[] = {
      {false, R"({"lop": true})", "clip.json: AnimationClip.lop: unknown key (known: length, loop, curves, events)"},
      {false, R"({"curves": [{"property": "scale.x", "keys": [[0, 1]], "prop": 1}]})",
       "clip.json: curves[0]: AnimationCurve.prop: unknown key"},
      {false, R"({"curves": [{"property": "scale.x", "keys": [{"time": 0, "value": 1, "tangent": 0}]}]})",
       "clip.json: curves[0].keys[0]: AnimationKey.tangent: unknown key"},
      {false, R"({"events": [{"time": 0, "operation": "Ping", "arg": 1}]})",
       "clip.json: events[0]: AnimationEvent.arg: unknown key"},
      {true, R"({"states": [{"name": "A"}], "parameters": [{"name": "p", "value": true}]})",
       "controller.json: parameters[0]: AnimatorParameter.value: unknown key"},
      {true, R"({"states": [{"name": "A", "clips": "c"}]})", "controller.json: states[0]: AnimatorState.clips: unknown key"},
      {true, R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "exitTime": 1, "exit": 1}]})",
       "controller.json: transitions[0]: AnimatorTransition.exit: unknown key"},
      {true, R"({"states": [{"name": "A"}], "parameters": ["p"], "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "p", "val": true}]}]})",
       "controller.json: transitions[0].conditions[0]: TransitionCondition.val: unknown key"},
      {true, R"({"states": [{"name": "A"}], "defaultstate": "A"})", "controller.json: AnimatorController.defaultstate: unknown key"},

      {false, R"({"loop": "yes"})", "clip.json: AnimationClip.loop: expected true or false"},
      {false, R"({"curves": {}})", "clip.json: AnimationClip.curves: expected an array of curves"},
      {false, R"({"curves": [{"path": 3, "property": "scale.x", "keys": [[0, 1]]}]})",
       "clip.json: curves[0]: AnimationCurve.path: expected a string, got 3"},
      {false, R"({"curves": [{"property": "scale.x", "keys": [["a", 1]]}]})",
       "clip.json: curves[0].keys[0]: AnimationKey.time: expected a number"},
      {false, R"({"curves": [{"property": "scale.x", "keys": [{"time": 0, "value": "one"}]}]})",
       "clip.json: curves[0].keys[0]: AnimationKey.value: expected a number"},
      {false, R"({"events": [{"time": 0, "operation": 4}]})", "clip.json: events[0]: AnimationEvent.operation: expected a string"},
      {true, R"({"states": [{"name": "A"}], "parameters": [{"name": "p", "default": "no"}]})",
       "controller.json: parameters[0]: AnimatorParameter.default: parameters are booleans"},
      {true, R"({"states": [{"name": "A", "speed": "fast"}]})", "controller.json: states[0]: AnimatorState.speed: expected a number"},
      {true, R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "exitTime": "end"}]})",
       "controller.json: transitions[0]: AnimatorTransition.exitTime: expected a number"},
      {true, R"({"states": [{"name": "A"}], "parameters": ["p"], "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "p", "value": 1}]}]})",
       "controller.json: transitions[0].conditions[0]: TransitionCondition.value: expected true or false"},
      {true, R"({"states": [{"name": "A"}], "defaultState": 0})", "controller.json: AnimatorController.defaultState: expected a string"},
  };
  auto clip = clip_from(R"({"length": 1})", "c");
  for (const Case& c : cases) {
    try {
      // Both parsers throw the same exception type, so one catch serves either branch.
      if (c.controller) controller_from(c.json, {{"c", clip}});
      else clip_from(c.json);
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const animation::AnimationDataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << c.json << "\n  got: " << e.what();
    }
  }
}

// Writes, parses and writes again, first for a clip and then for a controller that refers to
// clips.
TEST_F(AnimationData, WrittenClipsAndControllersReadBackTheSame) {
  auto clip = clip_from(R"({
    "length": 3, "loop": true,
    "curves": [
      {"path": "Photo", "component": "Animated", "property": "colour.a", "interpolation": "smooth",
       "keys": [[0, 0], {"time": 1, "value": 1, "inTangent": 0.5, "outTangent": -0.5, "interpolation": "constant"}]},
      {"property": "position.x", "keys": [[0, 1], [2, 4]]}
    ],
    "events": [{"time": 0.5, "operation": "Say", "argument": "hi"}, {"time": 1, "operation": "Say", "argument": 7},
               {"time": 2, "operation": "Say", "argument": 2.5}, {"time": 3, "operation": "Ping"}]})", "slides");
  const Json written = animation::write_animation_clip(*clip);
  auto again = animation::parse_animation_clip(written, "again.json");
  // Equal JSON alone is not enough: a field the writer left out would be absent from both texts.
  // The field checks that follow catch such a loss.
  EXPECT_EQ(animation::write_animation_clip(*again), written);
  EXPECT_FLOAT_EQ(again->length, 3);
  EXPECT_TRUE(again->loop);
  ASSERT_EQ(again->curves.size(), 2u);
  EXPECT_EQ(again->curves[0].component, "Animated");
  ASSERT_EQ(again->curves[0].keys.size(), 2u);
  // The two keys of this curve differ in interpolation, so writing a single value for the whole
  // curve would lose one of them.
  EXPECT_EQ(again->curves[0].keys[0].interpolation, KeyInterpolation::Smooth);
  EXPECT_EQ(again->curves[0].keys[1].interpolation, KeyInterpolation::Constant);
  EXPECT_FLOAT_EQ(again->curves[0].keys[1].out_tangent, -0.5f);
  ASSERT_EQ(again->events.size(), 4u);
  // The argument is a variant, and variants are equal only if they hold the same type as well as
  // the same value. So "hi", 7 and 2.5 must come back as text, integer and number.
  EXPECT_EQ(again->events[0].argument, clip->events[0].argument);
  EXPECT_EQ(again->events[1].argument, clip->events[1].argument);
  EXPECT_EQ(again->events[2].argument, clip->events[2].argument);
  EXPECT_FALSE(again->events[3].has_argument());

  auto intro = clip_from(R"({"length": 2})", "intro");
  auto loop = clip_from(R"({"length": 0.5, "loop": true})", "loop");
  auto ctl = controller_from(kController, {{"intro", intro}, {"loop", loop}});
  const Json ctl_written = animation::write_animator_controller(*ctl);
  // The writer names a clip by its path, and this lookup finds it by comparing paths. It returns
  // the original clips, which lets the pointer comparison below hold.
  auto by_path = [&](std::string_view path) -> archive::Result<AssetRef<AnimationClip>> {
    for (const auto& c : {intro, loop})
      if (c->path == path) return c;
    return archive::Result<AssetRef<AnimationClip>>::failure("no clip at \"" + std::string(path) + "\"");
  };
  auto ctl_again = animation::parse_animator_controller(ctl_written, by_path, "again.controller.json");
  EXPECT_EQ(animation::write_animator_controller(*ctl_again), ctl_written);
  ASSERT_EQ(ctl_again->parameters.size(), 3u);
  // A missing default reads as false, so the writer has to put this true into the text.
  EXPECT_TRUE(ctl_again->parameters[1].default_value);
  ASSERT_EQ(ctl_again->states.size(), 4u);
  EXPECT_EQ(ctl_again->states[1].clip, loop);
  EXPECT_FLOAT_EQ(ctl_again->states[1].speed, 2);
  // A state without a clip must stay without one and not turn into a failed lookup.
  EXPECT_EQ(ctl_again->states[3].clip, nullptr);
  // The parser accepts only a name for the default state, so index 1 has to be written as "Loop"
  // to come back as 1.
  EXPECT_EQ(ctl_again->default_state, 1);
  ASSERT_EQ(ctl_again->transitions.size(), 2u);
  EXPECT_TRUE(ctl_again->transitions[0].has_exit_time);
  // The marker is not a position in the state list; it has to be written as "*" to survive the
  // trip.
  EXPECT_EQ(ctl_again->transitions[1].from, AnimatorTransition::any_state);
  ASSERT_EQ(ctl_again->transitions[1].conditions.size(), 2u);
  EXPECT_EQ(ctl_again->transitions[1].conditions[0].parameter, 2);
  // A missing value reads as true, so losing this false would silently reverse the condition.
  EXPECT_FALSE(ctl_again->transitions[1].conditions[1].value);
}

}  // namespace
}  // namespace kestrava::testing
