// A theme that packs but cannot start: the render and a host are told why, at once, not a timeout.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine/archive/package_builder.h"
#include "engine/startup/engine.h"
#include "tests/authoring/authoring_support.h"
#include "tests/recorder/media_probe.h"
#include "tests/support/core_engine.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using recorder::testing::TempFolder;

// The starter card with its stage's animator taken out.
std::string card_without_stage_animator(const TempFolder& tmp) {
  const std::string dir = tmp.file("NoAnimator");
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_EQ(run_kestrava({"new-theme", dir, "--kind", "card", "--name", "NoAnimator"}).status, 0);
  const std::string path = dir + "/templates/NoAnimator.json";
  nlohmann::json t = nlohmann::json::parse(read_text(path));
  // Emptying the component list of the first child, the stage, removes its animator and leaves the
  // objects below it in place.
  t["children"][0]["components"] = nlohmann::json::array();
  write_files(dir, {{"templates/NoAnimator.json", t.dump(2)}});
  // `kestrava pack` refuses it now; a package made before that check (or by another tool) still
  // reaches the player.
  engine::Engine engine(core_engine_options());  // templates are read against the component classes
  // Calls the packer directly, since going through the command would end in its refusal and leave
  // no package to render.
  archive::PackReport packed = archive::pack_theme_folder(dir, dir + ".pkg");
  EXPECT_TRUE(packed.written) << (packed.errors.empty() ? "" : archive::describe(packed.errors[0]));
  return dir + ".pkg";
}

TEST(ThemeStartFailure, RenderNamesTheMissingAnimator) {
  TempFolder tmp;
  const std::string package = card_without_stage_animator(tmp);
  // The reason must be the same whether or not the user gives photos.
  for (const bool with_photo : {false, true}) {
    SCOPED_TRACE(with_photo ? "with a photo" : "without photos");
    std::vector<std::string> args = {"render", package, "-o", tmp.file("v.mp4"), "--quiet"};
    if (with_photo) args.push_back(sample_photo("square.png"));
    const CommandRun r = run_kestrava(args);
    EXPECT_NE(r.status, 0);
    // The path is that of the running scene, so it starts at Canvas, where pack names the same
    // object from the template's root.
    EXPECT_NE(r.err.find("the theme cannot start: Canvas/NoAnimator/Stage has no animator"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("did not finish within"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp.file("v.mp4")));
  }
}

TEST(ThemeStartFailure, AHostLearnsWhyAsAnErrorEvent) {
  TempFolder tmp;
  const std::string package = card_without_stage_animator(tmp);
  const nlohmann::json description = {{"bundlePath", package}, {"prefabName", "NoAnimator"}, {"musicPath", ""}};
  // One command per line; dump() without an indent puts no line breaks in the JSON. The order
  // matters: the Preview scene is reached before the message is sent, and the 30 frames afterwards
  // give the failure time to be reported. The message's argument is itself JSON, passed as a
  // string.
  const std::string input =
      nlohmann::json{{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 900}}.dump() + "\n" +
      nlohmann::json{{"cmd", "message"}, {"object", "ThemeController"}, {"op", "LoadDownloadTheme"}, {"arg", description.dump()}}
          .dump() +
      "\n" + nlohmann::json{{"cmd", "frames"}, {"count", 30}}.dump() + "\n";
  const CommandRun r = run_kestrava({"host"}, RunOptions().fed(input));
  // The host ends normally although the theme failed: the failure travels as an event, not as an
  // exit status.
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<nlohmann::json> errors;
  for (std::string line; std::getline(lines, line);) {
    // With exceptions turned off, a line that is not JSON gives a discarded value, which is no
    // object and is skipped.
    const nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
    if (e.is_object() && e.value("event", "") == "error") errors.push_back(e);
  }
  // Exactly one event, so the failure is not repeated during the 30 frames; the checks below also
  // need errors[0] to exist.
  ASSERT_EQ(errors.size(), 1u) << r.out;
  EXPECT_EQ(errors[0].value("source", ""), "theme package");
  EXPECT_EQ(errors[0].value("package", ""), package);
  EXPECT_EQ(errors[0].value("template", ""), "NoAnimator");
  EXPECT_NE(errors[0].value("text", "").find("Stage has no animator"), std::string::npos) << errors[0].dump();
}

}  // namespace
}  // namespace kestrava::testing
