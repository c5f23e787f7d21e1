/*
 * Builds a small, complete theme package in memory, as a list of paths and their bytes. skeleton
 * chooses what differs between the kinds, manifest_text and template_text set it into the shared
 * JSON frame, and named then replaces the name mark; the picture and the song are computed. The
 * manifest and the list of files are made separately from the same Skeleton, so a new asset has to
 * be added to both. The JSON is joined from strings without escaping, which is why a name should
 * pass theme_name_problem before starter_theme gets it.
 */
#include "app/starter_theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string_view>

#include "engine/raster/color.h"
#include "engine/raster/png_io.h"
#include "engine/raster/surface.h"

namespace kestrava::app {
namespace {

// The files' text; "@NAME@" stands for the theme's name. docs/first-theme.md shows them with the
// names MyCard, MySlideshow and MyText, and a test holds the two the same. The kinds share their
// frame; each states only its loop component, its stage and how its video ends.

// The root's timeline: its length is the video's, and its last event ends it.
constexpr const char* kTimelineClip = R"({"length": 5, "events": [{"time": 5, "operation": "stopCaptur"}]}
)";
// The clip path here must be the one the file has in kTimelineAnimation; the other controllers
// depend on their lists in the same way.
constexpr const char* kTimelineController = R"({"states": [{"name": "Timeline", "clip": "animation/Timeline.anim.json"}]}
)";
// It has neither curves nor events, so looping it changes nothing on the stage.
constexpr const char* kStillClip = R"({"length": 1, "loop": true}
)";
constexpr const char* kStillController = R"({"states": [{"name": "Still", "clip": "animation/Still.anim.json"}]}
)";

// One pass shows the slot for 3 seconds and counts its photo; with no photos chosen the first pass
// ends the theme.
constexpr const char* kShowClip = R"({
  "length": 3,
  "curves": [{"path": "Photo", "component": "Image", "property": "color.a", "keys": [[0, 0], [0.5, 1], [2.5, 1], [3, 0]]}],
  "events": [
    {"time": 3, "operation": "CheckImageCount"},
    {"time": 3, "operation": "DefaultImagePreview"}
  ]
}
)";
// The finish event comes as the clip starts and the stop at its end, a second later.
constexpr const char* kEndClip = R"({"length": 1, "events": [{"time": 0, "operation": "isVideoFinish"}, {"time": 1, "operation": "stopCaptur"}]}
)";
// Show leads back to itself at the end of a pass, while isFinish leads to Ending from whichever
// state is current. The names in the transitions must match those in the states.
constexpr const char* kStageController = R"({
  "parameters": ["isLoop", "isFade", "isFinish"],
  "states": [
    {"name": "Show", "clip": "animation/Show.anim.json"},
    {"name": "Ending", "clip": "animation/End.anim.json"}
  ],
  "defaultState": "Show",
  "transitions": [
    {"from": "*", "to": "Ending", "conditions": [{"parameter": "isFinish"}]},
    {"from": "Show", "to": "Show", "exitTime": 1}
  ]
}
)";

struct AnimationFile {
  const char* path;
  const char* text;
};

// Card and text end on the root's timeline while their stage stands still.
constexpr const char* kTimelineAnimator = R"(    {"class": "Animator", "fields": {"controller": "animation/Timeline.controller.json"}},
)";
constexpr const char* kStillStage = R"([{"class": "Animator", "fields": {"controller": "animation/Still.controller.json"}}])";
constexpr AnimationFile kTimelineAnimation[] = {
    {"animation/Timeline.anim.json", kTimelineClip},
    {"animation/Timeline.controller.json", kTimelineController},
    {"animation/Still.anim.json", kStillClip},
    {"animation/Still.controller.json", kStillController},
};
// The slideshow's stage shows a photo a pass and ends itself after the last.
constexpr AnimationFile kSlideshowAnimation[] = {
    {"animation/Show.anim.json", kShowClip},
    {"animation/End.anim.json", kEndClip},
    {"animation/Stage.controller.json", kStageController},
};

// What one kind adds to the shared frame.
struct Skeleton {
  // Decides both whether the manifest lists the picture and whether the file is made, so the two
  // agree.
  bool photo = false;                  // textures/photo.png, shown in the stage's Photo
  // Pasted in as the last entries of the root's component list, so it must not end with a comma.
  std::string root;                    // the root's components after the song's, one a line
  std::string stage;                   // the stage's components
  std::vector<std::string> children;   // the stage's children
  // Only a view: it points at the constant arrays above, which outlive any Skeleton.
  std::span<const AnimationFile> animation;
};

// Centred across, with y as the offset: rect_at(120, 560, 700) gives position [0, 120] and
// sizeOffset [560, 700].
std::string rect_at(int y, int width, int height) {
  return "{\"position\": [0, " + std::to_string(y) + "], \"sizeOffset\": [" + std::to_string(width) + ", " +
         std::to_string(height) + "]}";
}

// A child of the stage with its components, one a line.
std::string stage_child(const std::string& name, const std::string& rect, const std::vector<std::string>& components) {
  std::string s = "       {\"name\": \"" + name + "\", \"rect\": " + rect + ",\n        \"components\": [";
  // JSON allows no comma after the last entry, so only the earlier components get one.
  for (std::size_t i = 0; i < components.size(); ++i) s += "\n          " + components[i] + (i + 1 < components.size() ? "," : "");
  return s + "]}";
}

// The text goes between quotes as it is, so it must hold no quote or backslash.
std::string text_line(const std::string& text, int font_size) {
  return "{\"class\": \"Text\", \"fields\": {\"text\": \"" + text + "\", \"fontSize\": " + std::to_string(font_size) +
         ", \"alignment\": \"MiddleCenter\", \"fit\": \"Shrink\"}}";
}
// The scale is passed as text to be written exactly as given: "1.1" makes the maximum [1.1, 1.1,
// 1].
std::string pulse(const std::string& scale) {
  return "{\"class\": \"SynchronizeScale\", \"fields\": {\"bias\": 9, \"max\": [" + scale + ", " + scale + ", 1], \"min\": [1, 1, 1]}}";
}
constexpr const char* kPhotoImage = R"({"class": "Image", "fields": {"sprite": "textures/photo.png", "pictureFit": "Cover"}})";

// Each kind's loop component: which objects show the user's photos, names and dates.
constexpr const char* kCardLoop = R"(    {"class": "CardImageLoop", "fields": {
      "ThemeAudioGeneral": {"path": "@NAME@", "class": "AudioSource"},
      "CardImgs": [{"path": "@NAME@/Stage/Photo", "class": "Image"}],
      "YourName_BDay_video": [{"path": "@NAME@/Stage/Name", "class": "Text"}],
      "Date_Bday_video": [],
      "Month_Bday_video": [],
      "ClipLength": 5}})";
// The object paths have to match the root's name, "Stage" and the children's names given in
// skeleton. ClipLength repeats the 5 seconds of the root's timeline.
constexpr const char* kTextLoop = R"(    {"class": "TextThemeLoop", "fields": {
      "textThemeAudio": {"path": "@NAME@", "class": "AudioSource"},
      "nameList": [{"path": "@NAME@/Stage/Name", "class": "Text"}],
      "dateList": [{"path": "@NAME@/Stage/Day", "class": "Text"}],
      "monthList": [{"path": "@NAME@/Stage/Month", "class": "Text"}],
      "ClipLength": 5}})";
// The 3 in imgLength is the length of the Show clip in seconds, so a change to one needs the
// other. No ClipLength is given, as the stage ends this kind.
constexpr const char* kSlideshowLoop = R"(    {"class": "VideoImageLoop", "fields": {
      "MainpreviewAnim": {"path": "@NAME@/Stage", "class": "Animator"},
      "SlideshowAudioGeneral": {"path": "@NAME@", "class": "AudioSource"},
      "VideoImg": [{"path": "@NAME@/Stage/Photo", "class": "Image"}],
      "YourName_Slideshow_video": [{"path": "@NAME@/Stage/Name", "class": "Text"}],
      "Date_Bday_video": [],
      "Month_Bday_video": [],
      "imgLength": [3],
      "anim": ["animation/Show.anim.json", "animation/End.anim.json", "animation/End.anim.json"],
      "fadeImg": {"path": "@NAME@/Stage/Backdrop", "class": "Image"},
      "bgImage": {"path": "@NAME@/Stage/Backdrop", "class": "Image"}}})";
constexpr const char* kSlideshowStage = R"([
       {"class": "Animator", "fields": {"controller": "animation/Stage.controller.json"}},
       {"class": "Anim_event"},
       {"class": "StopCapturing"}])";

// The timeline's Animator ends with a comma and a line break, so it has to come before the loop
// component.
Skeleton on_timeline(bool photo, const char* loop, std::vector<std::string> children) {
  return {photo, std::string(kTimelineAnimator) + loop, kStillStage, std::move(children), kTimelineAnimation};
}

Skeleton skeleton(ThemeKind kind) {
  switch (kind) {
    case ThemeKind::card:
      return on_timeline(true, kCardLoop,
                         {stage_child("Photo", rect_at(120, 560, 560), {kPhotoImage, pulse("1.1")}),
                          stage_child("Name", rect_at(-300, 640, 120), {text_line("Your Name", 64)})});
    case ThemeKind::text:
      return on_timeline(false, kTextLoop,
                         {stage_child("Name", rect_at(200, 640, 140), {text_line("Your Name", 80), pulse("1.15")}),
                          stage_child("Day", rect_at(-100, 640, 100), {text_line("1", 72)}),
                          stage_child("Month", rect_at(-220, 640, 100), {text_line("January", 56)})});
    // Unlike the other kinds it gets no timeline on the root, which would end the video after 5
    // seconds however many photos there are.
    case ThemeKind::slideshow:
      // The backdrop fills the stage behind the photo, for the fades between photos.
      return {true, kSlideshowLoop, kSlideshowStage,
              {R"(       {"name": "Backdrop", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeOffset": [0, 0]},
        "components": [)" + std::string(kPhotoImage) + "]}",
               stage_child("Photo", rect_at(120, 560, 700), {kPhotoImage, pulse("1.1")}),
               stage_child("Name", rect_at(-420, 640, 120), {text_line("Your Name", 64)})},
              kSlideshowAnimation};
  }
  // Reached only by a value that matches none of the cases; the skeleton is then empty.
  return {};
}

std::string manifest_text(const Skeleton& k) {
  std::vector<std::pair<std::string, std::string>> assets = {{"templates/@NAME@.json", "template"}};
  if (k.photo) assets.emplace_back("textures/photo.png", "sprite");
  assets.emplace_back("audio/song.wav", "audio_clip");
  // The kind follows from the ending: "animation/Still.controller.json" is an animator_controller,
  // "animation/Still.anim.json" an animation_clip. An animation file with another ending would be
  // listed as a clip.
  for (const AnimationFile& a : k.animation)
    assets.emplace_back(a.path, std::string_view(a.path).ends_with(".controller.json") ? "animator_controller" : "animation_clip");
  std::string s = "{\n  \"format\": \"kestrava-theme-package\",\n  \"version\": 1,\n  \"name\": \"@NAME@\",\n  \"assets\": [\n";
  for (std::size_t i = 0; i < assets.size(); ++i)
    s += "    {\"path\": \"" + assets[i].first + "\", \"kind\": \"" + assets[i].second + "\"}" + (i + 1 < assets.size() ? ",\n" : "\n");
  return s + "  ]\n}\n";
}

std::string template_text(const Skeleton& k) {
  std::string children;
  // The separator goes before each child but the first, so the list has no trailing comma.
  for (const std::string& c : k.children) children += (children.empty() ? "" : ",\n") + c;
  return R"({
  "name": "@NAME@",
  "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeOffset": [0, 0]},
  "components": [
    {"class": "AudioSpectrum", "fields": {"specturmMultipler": 40, "shouldPlayAudio": true, "adaptiveLevel": true}},
    {"class": "AudioSource", "fields": {"clip": "audio/song.wav"}},
)" + k.root + R"(
  ],
  "children": [
    {"name": "Stage", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeOffset": [0, 0]},
     "components": )" + k.stage + R"(,
     "children": [
)" + children + R"(
     ]}
  ]
}
)";
}

std::vector<std::uint8_t> named(std::string s, const std::string& name) {
  const std::string mark = "@NAME@";
  // The search goes on after the inserted name, so inserted text is not looked at again. With
  // MyCard, "@NAME@/Stage" becomes "MyCard/Stage" and the search resumes at index 6. Text without
  // the mark comes through unchanged.
  for (std::size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + name.size()))
    s.replace(at, mark.size(), name);
  return {s.begin(), s.end()};
}

// Writes the lowest byte first, as WAV needs: 22050 (0x5622) in four bytes is 22 56 00 00 in
// hexadecimal.
void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// The match is exact, so "Card" gives nothing.
std::optional<ThemeKind> theme_kind_named(const std::string& name) {
  if (name == "card") return ThemeKind::card;
  if (name == "slideshow") return ThemeKind::slideshow;
  if (name == "text") return ThemeKind::text;
  return std::nullopt;
}

const char* theme_kind_name(ThemeKind kind) {
  switch (kind) {
    case ThemeKind::card: return "card";
    case ThemeKind::slideshow: return "slideshow";
    case ThemeKind::text: return "text";
  }
  return "card";
}

// An empty result means the name is fine. The narrow set keeps quotes and backslashes out of the
// JSON and slashes out of the template's file name.
std::string theme_name_problem(const std::string& name) {
  if (name.empty()) return "a theme name cannot be empty";
  if (name.size() > 64) return "a theme name has at most 64 characters";
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (!plain) return "a theme name is made of the letters A-Z and a-z, digits, '_' and '-'";
  return {};
}

std::vector<std::uint8_t> starter_picture_png(int width, int height) {
  raster::Surface s(width, height);
  const float cx = width / 2.0f, cy = height / 2.0f;
  // The ring's radius follows the shorter side: at 480 x 480 it is 153.6 pixels, which leaves room
  // around it.
  const float ring = std::min(width, height) * 0.32f;
  for (int y = 0; y < height; ++y) {
    raster::Pixel* row = s.row(y);
    for (int x = 0; x < width; ++x) {
      // Runs from 0 at the top left to almost 1 at the bottom right and drives the colour
      // gradient.
      const float t = (static_cast<float>(x) / width + static_cast<float>(y) / height) / 2;
      const float d = std::abs(std::hypot(x - cx, y - cy) - ring);
      // Full strength on the circle itself, falling to 0 at 8% of the radius to either side, about
      // 12 pixels at 480 x 480. The gradual fall gives the ring soft edges.
      const float on_ring = std::clamp(1 - d / (ring * 0.08f), 0.0f, 1.0f);
      raster::ColorF c{0.95f - 0.35f * t, 0.55f + 0.2f * t, 0.45f + 0.45f * t, 1};
      // Moves each channel towards 1 by the ring's strength: half strength takes 0.6 to 0.8, full
      // strength gives white.
      c.r += (1 - c.r) * on_ring;
      c.g += (1 - c.g) * on_ring;
      c.b += (1 - c.b) * on_ring;
      row[x] = raster::premultiplied(c);
    }
  }
  return raster::encode_png(s);
}

std::vector<std::uint8_t> starter_song_wav(double seconds, double bpm) {
  constexpr int kRate = 22050;
  // The limits keep the sizes below within 32 bits: 600 seconds make 13,230,000 frames, or
  // 26,460,000 bytes.
  const auto frames = static_cast<std::uint32_t>(std::clamp(seconds, 0.1, 600.0) * kRate);
  const double beat = 60.0 / std::clamp(bpm, 30.0, 300.0);
  std::vector<std::uint8_t> out;
  out.reserve(44 + frames * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36, plus two
  // bytes a frame.
  put_le(out, 36 + frames * 2, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, kRate, 4);
  // Bytes per second, then bytes per frame, then bits per sample; all three follow from mono
  // 16-bit sound and must change with it.
  put_le(out, kRate * 2, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put_le(out, frames * 2, 4);
  constexpr double kTau = 2 * std::numbers::pi;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Seconds since the last beat, which restarts the kick: at 100 bpm it runs from 0 to 0.6. By
    // then the kick has decayed to about 0.004, so the restart is hardly heard as a step.
    const double since = std::fmod(t, beat);
    // The kick's pitch falls from 135 to 45 Hz: its phase is the integral of the pitch since the beat.
    const double kick = 0.9 * std::sin(kTau * (45 * since + 3 * (1 - std::exp(-30 * since)))) * std::exp(-9 * since);
    // The pitch changes every two beats, so at 100 bpm each note lasts 1.2 seconds.
    const double note = 0.15 * std::sin(kTau * (std::fmod(t, 4 * beat) < 2 * beat ? 294.0 : 349.0) * t);
    // The two peaks can add up to 1.05; clamping before the scaling keeps the sample within 16
    // bits.
    const double v = std::clamp(kick + note, -1.0, 1.0);
    // Going through int16_t and then uint16_t keeps the sign's bit pattern: -1 is written as FF
    // FF.
    put_le(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32000))), 2);
  }
  return out;
}

std::vector<StarterFile> starter_theme(ThemeKind kind, const std::string& name) {
  const Skeleton k = skeleton(kind);
  std::vector<StarterFile> files;
  files.push_back({"manifest.json", named(manifest_text(k), name)});
  // This path must equal the manifest's template entry once the name is filled in there.
  files.push_back({"templates/" + name + ".json", named(template_text(k), name)});
  for (const AnimationFile& a : k.animation) files.push_back({a.path, named(a.text, name)});
  if (k.photo) files.push_back({"textures/photo.png", starter_picture_png(480, 480)});
  // Eight seconds outlast the 5-second video of the card and text kinds.
  files.push_back({"audio/song.wav", starter_song_wav(8, 100)});
  return files;
}

}  // namespace kestrava::app
