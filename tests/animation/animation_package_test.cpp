/*
 * Runs the sway theme folder through the real package builder, then checks either playback or what
 * the builder reports. The first test loads the packed bytes, copies the template and steps the
 * copy frame by frame. The other two copy the folder to a temporary directory, overwrite its End
 * clip with bad or extreme data and compare the messages. Each test registers the animation
 * decoders before it packs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/animation/animation_registration.h"
#include "engine/archive/package_builder.h"
#include "platform/scene_template.h"
#include "platform/theme_package.h"
#include "tests/animation/animation_fixtures.h"

namespace kestrava::testing {
namespace {

class AnimationPackage : public AnimationTest {};

// A theme folder packed and loaded as the theme loader does: the template's animator reaches its
// controller and clips through the package, and a copy of the template plays them.
TEST_F(AnimationPackage, TemplatesFromAPackagePlayTheirClipsAndEvents) {
  animation::register_animation_decoders();
  archive::PackReport report;
  auto packed = archive::build_package_archive(std::string(KESTRAVA_SOURCE_DIR) + "/tests/animation/themes/sway", report);
  ASSERT_TRUE(packed) << packed.error() << (report.errors.empty() ? "" : archive::describe(report.errors[0]));

  auto load = load_package_from_bytes_async(packed->bytes);
  load->wait();
  ASSERT_TRUE(load->result()) << load->error();
  // Waiting first makes the result readable here; the template load below follows the same wait,
  // check, take order.
  ThemePackageRef package = *load->result();
  auto tpl_load = package->load_template_async("SwayTheme");
  tpl_load->wait();
  ASSERT_TRUE(tpl_load->result()) << tpl_load->error();
  // Taken before the package is released, since the rest of the test works from this reference
  // alone.
  AssetRef<SceneTemplate> tpl = *tpl_load->result();
  package->release(false);

  auto* tmpl_animator = tpl->root->get_component<Animator>();
  ASSERT_NE(tmpl_animator, nullptr);
  ASSERT_NE(tmpl_animator->controller, nullptr);
  // One length per clip: 1 s for the sway and 0.5 s for the end, which the frame steps below rely
  // on.
  EXPECT_EQ(tmpl_animator->clip_lengths(), (std::vector<float>{1, 0.5f}));

  SceneObject& copy = scenes::copy_object(*tpl->root);
  Animator* a = copy.get_component<Animator>();
  // Alpha equals the time here, so 0.25 s gives 0.25.
  frame(0.25);
  SceneObject* card = copy.find_child("Card");
  EXPECT_FLOAT_EQ(card->get_component<Animated>()->colour.a, 0.25f);
  EXPECT_NEAR(card->transform().local_euler_angles().z, 0, 1e-3);  // half way from -10 to 10 (smooth)
  // Now at 0.75 s, past the beat but still inside the first 1 s pass.
  frame(0.5);
  EXPECT_EQ(received(), (std::vector<std::string>{"theme.Say:beat"}));
  // Set at 0.75 s, yet the sway still plays its last 0.25 s before End takes over.
  a->set_bool("isFinish", true);
  frame(0.5);  // the sway's pass ends at 1, then 0.25 into the end
  EXPECT_EQ(a->current_state(), "End");
  // End has now had 0.25 + 0.5 = 0.75 s, more than its 0.5 s length, so its event must have fired.
  frame(0.5);
  EXPECT_EQ(received(), (std::vector<std::string>{"theme.Say:beat", "theme.Say:end"}));
  // The template itself never moved.
  EXPECT_FLOAT_EQ(tpl->root->find_child("Card")->get_component<Animated>()->colour.a, 1);
}

TEST_F(AnimationPackage, PackingReportsBadAnimationData) {
  animation::register_animation_decoders();
  // The process id keeps test runs going on at the same time out of each other's folder; the
  // remove_all below clears leftovers from an earlier run with the same id.
  auto dir = std::filesystem::temp_directory_path() / ("kestrava-anim-pack-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::copy(std::string(KESTRAVA_SOURCE_DIR) + "/tests/animation/themes/sway", dir,
                        std::filesystem::copy_options::recursive);
  {
    // Replaces the copied clip. The inner block closes the stream, so the text is on disk before
    // the builder reads it.
    std::ofstream bad(dir / "animation/End.anim.json");
    // The event at 2 s lies past the 0.5 s length, which has to fail the whole pack.
    bad << R"({"length": 0.5, "events": [{"time": 2, "operation": "Say"}]})";
  }
  archive::PackReport report;
  auto packed = archive::build_package_archive(dir, report);
  EXPECT_FALSE(packed);
  ASSERT_FALSE(report.errors.empty());
  std::string all;
  // Joined into one text so the checks don't depend on which error comes first, and a failure
  // prints them all.
  for (const auto& e : report.errors) all += archive::describe(e) + "\n";
  EXPECT_NE(all.find("animation/End.anim.json"), std::string::npos) << all;
  EXPECT_NE(all.find("events[0]: AnimationEvent.time: after the clip's end"), std::string::npos) << all;
  std::filesystem::remove_all(dir);
}

TEST_F(AnimationPackage, CurvesMovingSizingOrScalingBeyondTheSaneRangeAreWarnings) {
  animation::register_animation_decoders();
  auto dir = std::filesystem::temp_directory_path() / ("kestrava-anim-range-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::copy(std::string(KESTRAVA_SOURCE_DIR) + "/tests/animation/themes/sway", dir,
                        std::filesystem::copy_options::recursive);
  {
    std::ofstream clip(dir / "animation/End.anim.json");
    // Curves 0, 2 and 4 break the +-100000 bound, the last by only 0.5. Curve 1 has scales of
    // 10000 and -10000, which are still accepted, and curve 3 is a rotation, which has no such
    // limit.
    clip << R"({"length": 1, "curves": [
      {"property": "position.x", "keys": [[0, 0], [1, 2147483648]]},
      {"path": "Card", "property": "scale.y", "keys": [[0, 10000], [1, -10000]]},
      {"path": "Card", "property": "sizeOffset.x", "keys": [[0, 1e30], [1, 1e31]]},
      {"path": "Card", "property": "euler.z", "keys": [[0, 0], [1, 1e9]]},
      {"path": "Card", "property": "rect.position.y", "keys": [[0, -100000.5]]}]})";
  }
  archive::PackReport report;
  auto packed = archive::build_package_archive(dir, report);
  // Out-of-range values only warn, so the package must still be built.
  ASSERT_TRUE(packed) << (report.errors.empty() ? packed.error() : archive::describe(report.errors[0]));
  std::vector<std::string> said;
  // Keeps only the rewritten clip's warnings, so others from the theme can't upset the exact
  // comparison.
  for (const auto& w : report.warnings)
    if (w.file == "animation/End.anim.json") said.push_back(archive::describe(w));
  // Both keys of curve 2 are too large but only keys[0] is named: one warning per curve, at its
  // first bad key. For curve 0 that is keys[1], as its first key is 0.
  EXPECT_EQ(said, (std::vector<std::string>{
                      "animation/End.anim.json: curves[0].keys[1]: position.x 2147483648 is beyond the sane range "
                      "for positions (+-100000); it is drawn clipped or not at all",
                      "animation/End.anim.json: Card: curves[2].keys[0]: sizeOffset.x 1e+30 is beyond the sane range "
                      "for sizes (+-100000); it is drawn clipped or not at all",
                      "animation/End.anim.json: Card: curves[4].keys[0]: rect.position.y -100000.5 is beyond the sane "
                      "range for positions (+-100000); it is drawn clipped or not at all",
                  }))
      << "turns (euler) and values at the bounds are not warned about";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrava::testing
