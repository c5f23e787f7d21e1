// `kestrava pack` refuses a theme that would not run, naming the file, object path and field, and
// warns about what runs but surprises; each case is one change to a starter theme.
#include <gtest/gtest.h>

#include <functional>

#include "tests/authoring/authoring_support.h"
#include "tests/recorder/media_probe.h"

namespace kestrava::testing {
namespace {

using recorder::testing::TempFolder;
using Json = nlohmann::json;

// Breaks a working starter theme in one place at a time and checks what pack says about it. A
// case's function edits the parsed template and one animation clip in memory; both are written
// back over the starter before packing. This helper finds the fields of the first loop component
// of any of the three kinds and returns a reference into the template, so the cases change the
// document itself and not a copy. It throws when there is no such component, which points to a
// changed starter and not to pack.
Json& loop_fields(Json& t) {
  for (Json& c : t["components"])
    if (c["class"] == "CardImageLoop" || c["class"] == "VideoImageLoop" || c["class"] == "TextThemeLoop") return c["fields"];
  throw std::runtime_error("no loop component");
}

// A row is judged by two results: refused decides the exit status, and says must appear in the
// error output whether the theme was refused or merely warned about.
struct ContractCase {
  const char* what;
  const char* kind;
  std::function<void(Json& tpl, Json& timeline)> change;
  bool refused;
  const char* says;
};

TEST(ThemeContract, EachMissIsRefusedAndEachSurpriseWarned) {
  // The indices follow the starter's tree: the template's first child is T/Stage, and the stage's
  // children include Photo in the card and Day in the text theme. Erasing a field is not the same
  // as emptying it, because the class default then applies: without pictureFit an Image falls back
  // to "Stretch", which is what the warning is about. Moving objects in a starter means adjusting
  // these indices and the object paths in the messages.
  const ContractCase cases[] = {
      {"no stage animator", "card", [](Json& t, Json&) { t["children"][0]["components"] = Json::array(); }, true,
       "kestrava pack: templates/T.json: T/Stage: the theme cannot start: T/Stage has no animator"},
      {"no child at all", "text", [](Json& t, Json&) { t["children"] = Json::array(); loop_fields(t)["nameList"] = Json::array();
                                                        loop_fields(t)["dateList"] = Json::array(); loop_fields(t)["monthList"] = Json::array(); }, true,
       "kestrava pack: templates/T.json: T: the theme cannot start: the template has no child to play"},
      {"no photo slot", "card", [](Json& t, Json&) { loop_fields(t)["CardImgs"] = Json::array(); }, true,
       "kestrava pack: templates/T.json: T: CardImageLoop.CardImgs: lists no photo slot"},
      {"a null slot", "slideshow", [](Json& t, Json&) { loop_fields(t)["VideoImg"] = Json::array({nullptr}); }, true,
       "kestrava pack: templates/T.json: T: VideoImageLoop.VideoImg[0]: is null: a photo slot must be an image"},
      {"a null name text", "card", [](Json& t, Json&) { loop_fields(t)["YourName_BDay_video"] = Json::array({nullptr}); }, true,
       "kestrava pack: templates/T.json: T: CardImageLoop.YourName_BDay_video[0]: is null: it must be a text"},
      {"a null month text", "text", [](Json& t, Json&) { loop_fields(t)["monthList"] = Json::array({nullptr}); }, true,
       "kestrava pack: templates/T.json: T: TextThemeLoop.monthList[0]: is null: it must be a text"},
      {"no end event", "card", [](Json&, Json& timeline) { timeline["events"] = Json::array(); }, true,
       "kestrava pack: templates/T.json: T: no animation event calls stopCaptur on an object that has it"},
      {"a misspelt end event", "text", [](Json&, Json& timeline) { timeline["events"][0]["operation"] = "stopCapture"; }, true,
       "kestrava pack: templates/T.json: T: Animator: the event \"stopCapture\" of the state \"Timeline\" calls an operation no component of this object has"},
      {"no clip length", "card", [](Json& t, Json&) { loop_fields(t)["ClipLength"] = 0; }, true,
       "kestrava pack: templates/T.json: T: CardImageLoop.ClipLength: the theme's length in seconds must be more than 0"},
      {"two clips", "slideshow", [](Json& t, Json&) { loop_fields(t)["anim"].erase(2); }, true,
       "kestrava pack: templates/T.json: T: VideoImageLoop.anim: needs at least three clips"},
      {"a time per slot", "slideshow", [](Json& t, Json&) { loop_fields(t)["imgLength"] = Json::array({3, 3}); }, true,
       "kestrava pack: templates/T.json: T: VideoImageLoop.imgLength: has 2 times for 1 photo slots"},
      {"a stretching slot", "card",
       [](Json& t, Json&) { t["children"][0]["children"][0]["components"][0]["fields"].erase("pictureFit"); }, false,
       "warning: templates/T.json: T/Stage/Photo: Image.pictureFit: the photo slot stretches photos to its shape"},
      {"a text without fit", "text",
       [](Json& t, Json&) { t["children"][0]["children"][1]["components"][0]["fields"].erase("fit"); }, false,
       "warning: templates/T.json: T/Stage/Day: Text.fit: the text has no fit mode"},
  };
  for (const ContractCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    const std::string dir = tmp.file("T");
    // A new starter for every case keeps one change from reaching the next.
    ASSERT_EQ(run_kestrava({"new-theme", dir, "--kind", c.kind, "--name", "T"}).status, 0);
    Json tpl = Json::parse(read_text(dir + "/templates/T.json"));
    const bool slideshow = std::string(c.kind) == "slideshow";
    // The slideshow has its clip under another file name. Its cases leave the timeline alone, but
    // the clip is still read and written back, so the path must exist for each kind.
    const std::string clip = slideshow ? "animation/End.anim.json" : "animation/Timeline.anim.json";
    Json timeline = Json::parse(read_text(dir + "/" + clip));
    c.change(tpl, timeline);
    write_files(dir, {{"templates/T.json", tpl.dump(2)}, {clip, timeline.dump(2)}});
    const CommandRun r = run_kestrava({"pack", dir, "-o", tmp.file("T.pkg")});
    // A refused theme ends with 1, unlike mistakes on the command line, which the tests of classes
    // and new-theme expect to end with 2.
    EXPECT_EQ(r.status, c.refused ? 1 : 0) << r.err;
    // Warnings go to the error output too, so this check holds for a pack that succeeds.
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace kestrava::testing
