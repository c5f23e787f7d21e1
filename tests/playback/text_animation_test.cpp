// Text animation: the story sentences and their typing, the typewriter's reveal through the
// visible-character limiter (drawn and read back), the text copy and the palette of ColorChange.
#include <gtest/gtest.h>

#include "common/frame_time.h"
#include "common/log.h"
#include "engine/audio/audio_clip_asset.h"
#include "engine/audio/clip_data.h"
#include "engine/raster/color.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_data.h"
#include "engine/scene/world.h"
#include "host/show_toast.h"
#include "platform/component_registry.h"
#include "platform/rendering.h"
#include "platform/ui.h"
#include "playback/color_change_for_travel.h"
#include "playback/copy_text.h"
#include "playback/play_type_writer.h"
#include "playback/text_player.h"
#include "playback/utf16_text.h"
#include "tests/support/core_engine.h"

namespace kestrava {
namespace {

class TextAnimation : public ::testing::Test {
 protected:
  testing::TestEngine engine_{testing::core_engine_options()};
  void SetUp() override { time::set_scale(1); }

  // A UI object with a Text (and the classes named) built from data, copied into the scene.
  SceneObject& make(const std::string& text, const Json& components) {
    Json list = Json::array({{{"class", "Text"}, {"fields", {{"text", text}}}}});
    for (const Json& c : components) list.push_back(c);
    templates.push_back(scene_data::read_tree({{"name", "T"}, {"rect", Json::object()}, {"components", list}}, "t.json"));
    return scenes::copy_object(*templates.back());
  }
  static void set_name(const std::string& name) {
    ShowToast* toast = ShowToast::instance.get();
    if (!toast) toast = scenes::create_object("ShowToast").add_component<ShowToast>();
    toast->userFileName = name;
  }
  std::vector<std::shared_ptr<SceneObject>> templates;
};

TEST_F(TextAnimation, TheNineSentencesAroundTheName) {
  const std::vector<std::string> empty = {
      " is so happy to have a special person like you.", " will so happy to see this video.", " memories are name jewels!",
      "You make 's day awesome.", "This is best way to happy .", " will enjoy this video.", "This is best surprise for .",
      "You are creative to choose ORBLUMEN.", " is so happy to have a special person like you."};
  EXPECT_EQ(story_sentences(""), empty);
  EXPECT_EQ(story_sentences("MyVideo")[3], "You make MyVideo's day awesome.");
  // Lengths in UTF-16 code units: a Devanagari name counts its three units, an emoji its two.
  const std::vector<int> base = {47, 33, 26, 24, 27, 23, 27, 36, 47};
  for (const auto& [name, units] : {std::pair<std::string, int>{"", 0}, {"आशा", 3}, {"😀", 2}, {"Asha", 4}}) {
    const auto sentences = story_sentences(name);
    ASSERT_EQ(sentences.size(), 9u);
    for (std::size_t i = 0; i < sentences.size(); ++i)
      EXPECT_EQ(utf16_length(sentences[i]), base[i] + (i == 7 ? 0 : units)) << name << " " << i;
  }
  EXPECT_EQ(utf16_length("\xff"), 1);  // a stray byte counts as one replacement character
}

TEST_F(TextAnimation, TextPlayerTypesEachSentenceThenTheNext) {
  set_name("Ravi");
  SceneObject& o = make("theme text", Json::array({{{"class", "TextPlayer"}}}));
  Text* text = o.get_component<Text>();
  auto* player = o.get_component<TextPlayer>();
  EXPECT_EQ(player->sentences()[0], "Ravi is so happy to have a special person like you.");
  set_name("Later");  // read once, at creation
  const std::string first = player->sentences()[0];
  EXPECT_EQ(text->text, "R");  // the routine typed its first character at once
  for (std::size_t i = 2; i <= first.size(); ++i) {
    engine::run_frame(0.12);
    EXPECT_EQ(text->text, first.substr(0, i)) << i;
  }
  EXPECT_EQ(player->sentence_index(), 0);
  engine::run_frame(0.12);  // the last character's wait ends: on to the next sentence, wait 3 s
  EXPECT_EQ(player->sentence_index(), 1);
  EXPECT_EQ(text->text, first);
  time::set_scale(0);
  for (int i = 0; i < 40; ++i) engine::run_frame(0.12);  // halted while time stands still
  EXPECT_EQ(text->text, first);
  time::set_scale(1);
  engine::run_frame(3.0);
  EXPECT_EQ(text->text, "R");
  EXPECT_EQ(player->sentences()[1].substr(0, 1), "R");
  EXPECT_TRUE(player->is_routine_running("PlayText"));

  // From the last sentence it goes back to the first.
  for (int sentence = 1; sentence <= 8; ++sentence) {
    const std::size_t units = static_cast<std::size_t>(utf16_length(player->sentences()[static_cast<std::size_t>(sentence)]));
    for (std::size_t i = 0; i < units; ++i) engine::run_frame(0.12);
    EXPECT_EQ(player->sentence_index(), sentence == 8 ? 0 : sentence + 1);
    engine::run_frame(3.0);
  }
  EXPECT_EQ(text->text, "R");
}

TEST_F(TextAnimation, TextPlayerTypesCodeUnitsAndKeepsCharactersWhole) {
  set_name("😀é");
  SceneObject& o = make("", Json::array({{{"class", "TextPlayer"}}}));
  Text* text = o.get_component<Text>();
  EXPECT_EQ(text->text, "");  // the first half of the pair: nothing to show yet
  engine::run_frame(0.12);
  EXPECT_EQ(text->text, "😀");
  engine::run_frame(0.12);
  EXPECT_EQ(text->text, "😀é");
}

TEST_F(TextAnimation, TypewriterRevealsOneStepPastTheEndThenSettles) {
  SceneObject& o = make("Hello", Json::array({{{"class", "VisibleCharacterLimiter"}}, {{"class", "PlayTypeWriter"}}}));
  auto* limiter = o.get_component<VisibleCharacterLimiter>();
  auto* writer = o.get_component<PlayTypeWriter>();
  EXPECT_EQ(limiter->visibleCharacterCount, 0);
  std::vector<int> ks;
  for (int i = 0; i < 8; ++i) {
    engine::run_frame(0.1);
    ks.push_back(limiter->visibleCharacterCount);
  }
  EXPECT_EQ(ks, (std::vector<int>{1, 2, 3, 4, 5, 6, 5, 5}));
  EXPECT_FALSE(writer->is_routine_running("PlayTypewriter"));

  // Disabled and enabled again mid-reveal: from 0 characters.
  o.get_component<Text>()->text = "Hello there";
  writer->set_enabled(false);
  writer->set_enabled(true);
  EXPECT_EQ(limiter->visibleCharacterCount, 0);
  engine::run_frame(0.1);
  engine::run_frame(0.1);
  EXPECT_EQ(limiter->visibleCharacterCount, 2);
  writer->set_enabled(false);
  engine::run_frame(0.1);
  EXPECT_EQ(limiter->visibleCharacterCount, 2);  // stopped where it was
  writer->set_enabled(true);
  EXPECT_EQ(limiter->visibleCharacterCount, 0);
}

TEST_F(TextAnimation, TypewriterPlaysATypingSoundForStepsThatRevealCharacters) {
  auto clip = audio::make_audio_clip(audio::make_clip(std::vector<float>(2 * 48000, 0.5f), {}), "click", "click");
  SceneObject& o = make("Hi", Json::array({{{"class", "VisibleCharacterLimiter"}}, {{"class", "AudioSource"}}}));
  auto* source = o.get_component<AudioSource>();
  auto* writer = o.add_component<PlayTypeWriter>();
  writer->countNum = 0.1f;
  writer->audioSource = Ref<AudioSource>(source);
  writer->audioClip = {clip, clip};
  writer->set_enabled(false);
  writer->set_enabled(true);
  engine::run_frame(0.05);  // no new character yet: silent
  EXPECT_FALSE(source->is_playing());
  engine::run_frame(0.05);
  EXPECT_TRUE(source->is_playing());

  // Without a source the reveal goes on silently; a rate of 0 shows everything at once.
  SceneObject& quiet = make("Hey", Json::array({{{"class", "VisibleCharacterLimiter"}},
                                                {{"class", "PlayTypeWriter"}, {"fields", {{"countNum", 0}, {"audioClip", Json::array()}}}}}));
  auto* lim = quiet.get_component<VisibleCharacterLimiter>();
  LogCapture log;
  engine::run_frame(1.0 / 30);
  EXPECT_GT(lim->visibleCharacterCount, 3);
  engine::run_frame(1.0 / 30);
  EXPECT_EQ(lim->visibleCharacterCount, 3);
  EXPECT_FALSE(log.contains("failed"));

  // Without a limiter the reveal cannot run; the log says where.
  make("No limiter", Json::array({{{"class", "PlayTypeWriter"}}}));
  EXPECT_TRUE(log.contains("no visible-character limiter on T"));
}

TEST_F(TextAnimation, TheRendererDrawsOnlyTheRevealedCharacters) {
  rendering::set_screen_size(72, 128);
  auto* camera = scenes::create_object("Main Camera").add_component<Camera>();
  camera->backgroundColor = {0, 0, 0, 1};
  SceneObject& canvas = scenes::create_object("Canvas", nullptr, true);
  canvas.add_component<Canvas>()->referenceResolution = {72, 128};
  SceneObject& o = scenes::create_object("Typed", &canvas, true);
  RectTransform* rt = o.rect_transform();
  rt->anchor_min = rt->anchor_max = rt->pivot = {0, 0};
  rt->size_offset = {72, 128};
  Text* text = o.add_component<Text>();
  text->text = "HHHH";
  text->fontSize = 16;
  text->color = {1, 1, 1, 1};
  o.add_component<VisibleCharacterLimiter>();
  auto* writer = o.add_component<PlayTypeWriter>();
  writer->set_enabled(false);
  writer->set_enabled(true);
  auto lit = [] {
    int n = 0;
    for (raster::Pixel p : render::screen_surface().pixels()) n += raster::red(p) > 0;
    return n;
  };
  std::vector<int> counts;
  for (int i = 0; i < 6; ++i) {
    engine::run_frame(0.1);
    counts.push_back(lit());
  }
  // One more H each step (the first frame already shows one), then the whole word.
  for (int i = 1; i < 4; ++i) EXPECT_GT(counts[static_cast<std::size_t>(i)], counts[static_cast<std::size_t>(i - 1)]) << i;
  EXPECT_GT(counts[0], 0);
  EXPECT_EQ(counts[3], counts[5]);
  // Each H is the same picture: k of them light about k times the pixels of one.
  EXPECT_NEAR(counts[1], 2 * counts[0], counts[0] / 4 + 2);
}

TEST_F(TextAnimation, CopyTextTakesTheOriginalOnceAtStart) {
  SceneObject& original = make("Asha", Json::array());
  SceneObject& copy = make("theme", Json::array());
  auto* c = copy.add_component<CopyText>();
  c->originaltext = Ref<Text>(original.get_component<Text>());
  engine::run_frame(1.0 / 30);
  EXPECT_EQ(copy.get_component<Text>()->text, "Asha");
  original.get_component<Text>()->text = "Ravi";
  engine::run_frame(1.0 / 30);
  EXPECT_EQ(copy.get_component<Text>()->text, "Asha");
  LogCapture log;
  make("x", Json::array({{{"class", "CopyText"}}}));
  engine::run_frame(1.0 / 30);
  EXPECT_TRUE(log.contains("CopyText has no original text to copy"));
}

TEST_F(TextAnimation, ColorChangeWalksThePaletteFromItsSecondEntry) {
  const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
  struct Case {
    std::vector<Color> palette;
    std::vector<Color> after_each_call;
  };
  const Case cases[] = {
      {{red, green, blue}, {white, green, blue, red, green}},
      {{red}, {white, red, red}},  // one colour: the counter wraps before it is used
      {{}, {white, white}},
  };
  for (const Case& c : cases) {
    std::vector<std::shared_ptr<SceneObject>> keep;
    keep.push_back(std::make_shared<SceneObject>("a", true));
    keep.push_back(std::make_shared<SceneObject>("b", true));
    ColorChangeForTravel changer;
    for (auto& k : keep) changer.img.emplace_back(k->add_component<Image>());
    changer.img.emplace_back();  // an empty entry is skipped
    changer.imgColor = c.palette;
    for (std::size_t i = 0; i < c.after_each_call.size(); ++i) {
      changer.ColorChange();
      EXPECT_EQ(changer.img[0]->color, c.after_each_call[i]) << c.palette.size() << " colours, call " << i + 1;
      EXPECT_EQ(changer.img[1]->color, c.after_each_call[i]);
    }
  }
}

}  // namespace
}  // namespace kestrava
