/*
 * Plays AudioSource components through engine frames of a fixed step and checks the clock, the
 * mixed samples and the clip data. The AudioWorld fixture starts an engine for each test; a test
 * creates a source, may tap its output, calls play() and runs frames, and the tap adds the samples
 * to blocks_. Generated clips hold known values, so a sample shows which part of a clip was heard
 * and at what volume. At 48000 Hz a frame of 1/30 second is 1600 stereo frames, or 3200 floats.
 * Later tests bring clips in from scene data, a file location and a package decoder.
 */
#include <gtest/gtest.h>

#include "common/frame_time.h"
#include "common/log.h"
#include "engine/archive/asset_decoders.h"
#include "engine/archive/package_manifest.h"
#include "engine/audio/audio_clip_asset.h"
#include "engine/audio/audio_module.h"
#include "engine/audio/audio_system.h"
#include "engine/scene/class_registry.h"
#include "engine/scene/scene_data.h"
#include "engine/scene/world.h"
#include "platform/audio.h"
#include "platform/component_registry.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/support/test_engine.h"

namespace kestrava {
namespace {

// The sample value tells the position within the current second: frame 1600 holds 1600 / 48000,
// about 0.033, and the ramp falls back to 0 at every full second.
AssetRef<AudioClip> ramp_clip(double seconds = 4.0) {
  const auto frames = static_cast<std::int64_t>(seconds * 48000);
  return audio::make_audio_clip(
      audio::test::generated_clip(frames, [](std::int64_t i) { return static_cast<float>(i % 48000) / 48000.0f; }),
      "ramp", "sounds/ramp.wav");
}
AssetRef<AudioClip> tone_clip(double frequency, double seconds) {
  return audio::make_audio_clip(audio::test::sine_clip(frequency, seconds), "tone", "sounds/tone.wav");
}

class AudioWorld : public ::testing::Test {
 protected:
  testing::TestEngine engine_;
  static void frame(double step = 1.0 / 30) { engine::run_frame(step); }

  AudioSource& new_source(AssetRef<AudioClip> clip) {
    auto* s = scenes::create_object("Speaker").add_component<AudioSource>();
    s->clip = std::move(clip);
    return *s;
  }
  // Everything the source plays, frame by frame.
  void tap(AudioSource& s) {
    // Drops what an earlier tap recorded. The span does not own its samples, so they are copied
    // for the checks after the run. Samples are interleaved: index 2 * n is the left channel of
    // frame n.
    blocks_.clear();
    s.set_output_tap([this](std::span<const float> samples, int channels) {
      EXPECT_EQ(channels, 2);
      blocks_.emplace_back(samples.begin(), samples.end());
    });
  }
  std::vector<std::vector<float>> blocks_;
};

TEST(AudioClipAsset, ALengthFromAHeaderSaturatesItsSampleCount) {
  // A streamed clip's length is the container's word: any size, even past what a count can hold.
  auto data = std::make_shared<audio::ClipData>();
  data->info.frequency = 768000;
  // Frames count at the mixer's rate, samples at the source's. At 48000 a second, 2^62 frames last
  // about 9.6e13 seconds; at 768000 samples a second that makes 2^66, more than 64 bits hold, so
  // the count stops at INT64_MAX instead of wrapping.
  data->frames = std::int64_t{1} << 62;
  const auto clip = audio::make_audio_clip(data, "long", "sounds/long.wav");
  EXPECT_EQ(clip->samples, INT64_MAX);
  EXPECT_GT(clip->length, 1e13f);
  auto empty = std::make_shared<audio::ClipData>();
  empty->info.frequency = 44100;
  EXPECT_EQ(audio::make_audio_clip(empty, "empty", "sounds/empty.wav")->samples, 0);
}

// Thirty frames of 1/30 second make one second. Block i must begin at clip frame 1600 * i, so
// block 3 starts with 4800 / 48000 = 0.1; a sample lost or repeated between two blocks would shift
// the later ones.
TEST_F(AudioWorld, EachFramePlaysExactlyOneFrameOfSamples) {
  AudioSource& s = new_source(ramp_clip());
  tap(s);
  s.play();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FLOAT_EQ(s.time(), 1.0f);
  ASSERT_EQ(blocks_.size(), 30u);
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    ASSERT_EQ(blocks_[i].size(), 3200u);
    EXPECT_FLOAT_EQ(blocks_[i][0], static_cast<float>(1600 * i) / 48000.0f) << "frame " << i;
  }
}

// The fixture's engine has already started the audio. If the second start added another pass, the
// clock would read 2.0 after these 30 frames.
TEST_F(AudioWorld, StartingTwiceStillMixesOnceAFrame) {
  audio::start_audio({.format = {}, .sound_device = false});
  AudioSource& s = new_source(ramp_clip());
  s.play();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FLOAT_EQ(s.time(), 1.0f);
}

TEST_F(AudioWorld, TheEngineStartsTheAudioPassAndItsStopRemovesIt) {
  EXPECT_TRUE(audio::audio_pass_installed());
  EXPECT_EQ(engine::hook_count(engine::Pass::Audio), 1u);
  for (int i = 0; i < 5; ++i) frame();
  engine_.stop();
  EXPECT_FALSE(audio::audio_pass_installed());
  EXPECT_EQ(engine::hook_count(engine::Pass::Audio), 0u);
  engine_.restart();
  EXPECT_EQ(engine::hook_count(engine::Pass::Audio), 1u);
  for (int i = 0; i < 3; ++i) frame();
  AudioSource& s = new_source(ramp_clip());
  s.play();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FLOAT_EQ(s.time(), 1.0f);
  AudioSource& t = new_source(ramp_clip());
  t.play();  // one pass: a restarted engine mixes each frame once
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FLOAT_EQ(t.time(), 1.0f);
}

// Playback follows the unscaled step. If the scale applied, 15 frames at 0 and 15 at 0.25 would
// bring the clock to 0.125 instead of 1.
TEST_F(AudioWorld, TheTimeScaleDoesNotChangeThePlaybackSpeed) {
  AudioSource& s = new_source(ramp_clip());
  s.play();
  time::set_scale(0);
  for (int i = 0; i < 15; ++i) frame();
  time::set_scale(0.25f);
  for (int i = 0; i < 15; ++i) frame();
  EXPECT_FLOAT_EQ(s.time(), 1.0f);
}

// One step is 1601.6 sample frames, so block sizes have to vary and the fraction has to carry
// over: 1602 each time would total 480600. The clip ends at 480000, so the tap must go on
// receiving blocks for the last 480 frames.
TEST_F(AudioWorld, AnOddFixedStepStaysSampleExact) {
  AudioSource& s = new_source(ramp_clip(10));
  tap(s);
  s.play();
  for (int i = 0; i < 300; ++i) frame(1001.0 / 30000);
  std::size_t total = 0;
  for (auto& b : blocks_) total += b.size() / 2;
  EXPECT_EQ(total, 480480u) << "300 frames at 29.97 fps: round(300 x 48000 x 1001 / 30000)";
}

// Changes made between two frames show in the very first sample of the next block. The 73 blocks
// last about 2.43 seconds, so the final one comes from the second round of a two-second clip,
// still at half volume.
TEST_F(AudioWorld, FieldsReachTheMixerByTheNextAudioPass) {
  AudioSource& s = new_source(audio::make_audio_clip(
      audio::test::generated_clip(96000, [](std::int64_t) { return 0.5f; }), "half", "half.wav"));
  tap(s);
  s.play();
  frame();
  s.volume = 0.5f;
  frame();
  s.mute = true;
  frame();
  s.mute = false;
  s.loop = true;
  for (int i = 0; i < 70; ++i) frame();  // past the clip's two seconds
  ASSERT_EQ(blocks_.size(), 73u);
  EXPECT_FLOAT_EQ(blocks_[0][0], 0.5f);
  EXPECT_FLOAT_EQ(blocks_[1][0], 0.25f);
  EXPECT_FLOAT_EQ(blocks_[2][0], 0.0f) << "muted";
  EXPECT_TRUE(s.is_playing()) << "looping";
  EXPECT_FLOAT_EQ(blocks_.back()[0], 0.25f);
}

// Six paused frames leave the clock at 0.2, and play() goes on from there. stop() rewinds to 0,
// yet a time set while stopped is where the next play() begins.
TEST_F(AudioWorld, PauseResumeAndStop) {
  AudioSource& s = new_source(ramp_clip());
  s.play();
  for (int i = 0; i < 6; ++i) frame();
  s.pause();
  EXPECT_FALSE(s.is_playing());
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_FLOAT_EQ(s.time(), 0.2f);
  s.play();  // the preview's resume
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FLOAT_EQ(s.time(), 0.3f);
  s.stop();
  EXPECT_FLOAT_EQ(s.time(), 0.0f);
  s.set_time(2.5f);
  s.play();
  frame();
  EXPECT_NEAR(s.time(), 2.5f + 1.0f / 30, 1e-6);
  AudioSource& silent = new_source(nullptr);
  silent.play();
  EXPECT_FALSE(silent.is_playing()) << "no clip, nothing plays";
}

// The click is 800 frames long, half a block. Frame 0 holds the sum 0.25 + 0.5, and at frame 900
// the click is over and the bed alone remains.
TEST_F(AudioWorld, PlayOnceLayersOverTheClip) {
  AudioSource& s = new_source(audio::make_audio_clip(
      audio::test::generated_clip(48000, [](std::int64_t) { return 0.25f; }), "bed", "bed.wav"));
  auto click = audio::make_audio_clip(audio::test::generated_clip(800, [](std::int64_t) { return 0.5f; }),
                                      "click", "click.wav");
  tap(s);
  s.play();
  s.play_once(click);
  frame();
  ASSERT_EQ(blocks_.size(), 1u);
  EXPECT_FLOAT_EQ(blocks_[0][0], 0.75f);
  EXPECT_FLOAT_EQ(blocks_[0][2 * 900], 0.25f);
  s.play_once(nullptr);  // nothing to play
  s.play_once(std::make_shared<AudioClip>());  // a clip without sound data
  frame();
  EXPECT_FLOAT_EQ(blocks_[1][0], 0.25f);
}

// The callback turns the asset path into a clip, and the copy shares that same clip with the
// template. Playing starts while the object is copied, before a frame has run.
TEST_F(AudioWorld, SceneDataPlaysOnEnableAndDeactivationStops) {
  const auto clip = ramp_clip();
  const Json data = Json::parse(R"({"name": "Song", "components": [
      {"class": "AudioSource", "fields": {"clip": "sounds/ramp.wav", "volume": 0.8, "loop": true,
                                          "playOnEnable": true}}]})");
  auto tmpl = scene_data::read_tree(data, "song.json", [&](std::string_view path) -> std::shared_ptr<Asset> {
    return path == "sounds/ramp.wav" ? clip : nullptr;
  });
  auto* in_template = tmpl->get_component<AudioSource>();
  ASSERT_NE(in_template, nullptr);
  EXPECT_FALSE(in_template->is_playing()) << "templates run no lifecycle";
  SceneObject& copy = scenes::copy_object(*tmpl);
  auto* s = copy.get_component<AudioSource>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->clip, clip);
  EXPECT_FLOAT_EQ(s->volume, 0.8f);
  EXPECT_TRUE(s->loop);
  EXPECT_TRUE(s->is_playing());
  frame();
  copy.set_active(false);
  EXPECT_FALSE(s->is_playing());
}

TEST_F(AudioWorld, TheClassRegistryKnowsTheFields) {
  const ClassInfo* c = registry::find("AudioSource");
  ASSERT_NE(c, nullptr);
  const std::pair<const char*, const char*> fields[] = {
      {"clip", "asset"}, {"volume", "float"}, {"mute", "bool"}, {"loop", "bool"}, {"loopStart", "float"},
      {"loopCrossfade", "float"}, {"playOnEnable", "bool"}, {"time", "float"}};
  for (auto [name, type] : fields) {
    const FieldInfo* f = registry::find_field(*c, name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->type, type) << name;
  }
  for (const char* op : {"play", "pause", "unpause", "stop"}) EXPECT_NE(registry::find_operation(*c, op), nullptr) << op;
}

TEST_F(AudioWorld, TheOutputSpectrumSampleRateAndSpeakerMode) {
  EXPECT_EQ(audio::output_sample_rate(), 48000);
  EXPECT_EQ(audio::output_speaker_mode(), audio::SpeakerMode::Stereo);
  EXPECT_EQ(audio::channel_count(audio::output_speaker_mode()), 2);
  AudioSource& bass = new_source(tone_clip(100, 2));
  bass.play();
  frame();
  std::vector<float> bands(128);
  audio::output_spectrum(bands);
  // 128 bands up to 24000 Hz are 187.5 Hz wide each: 100 Hz falls into band 0, and 5000 / 187.5 =
  // 26.7 into band 26. The bass is stopped first so that band 0 can empty.
  EXPECT_GT(bands[0], 0.5f);
  bass.stop();
  AudioSource& treble = new_source(tone_clip(5000, 2));
  treble.play();
  frame();
  audio::output_spectrum(bands);
  EXPECT_LT(bands[0], 0.005f);
  EXPECT_NEAR(bands[26], 0.9f, 0.1f);
  std::vector<float> small(64);
  EXPECT_THROW(audio::output_spectrum(small), std::invalid_argument);

  audio::reset_audio_system({44100, 1});
  EXPECT_EQ(audio::output_sample_rate(), 44100);
  EXPECT_EQ(audio::output_speaker_mode(), audio::SpeakerMode::Mono);
}

// A component whose frame routine loads a song the way the preview's music manager does.
class SongLoader : public Component {
 public:
  std::string location;
  AssetRef<AudioClip> loaded;
  std::string failure;
  bool finished = false;
  void on_start() override { start_routine("Load", load()); }
  // Waits for the job, then take_clip either hands over the clip or throws. The error is kept as
  // text inside the routine, so finished becomes true on both paths.
  Routine load() {
    auto job = audio::load_clip_from_location(location);
    co_await job;
    try {
      loaded = audio::take_clip(job);
    } catch (const audio::AudioClipError& e) {
      failure = e.what();
    }
    finished = true;
  }
};

TEST_F(AudioWorld, AFrameRoutineWaitsForTheSongAndTakesItAsAClip) {
  const auto src = audio::test::make_tone_file("tone.ogg", "-c:a libvorbis -q:a 4");
  auto* ok = scenes::create_object("Music").add_component<SongLoader>();
  ok->location = "file://" + src.string();
  auto* bad = scenes::create_object("Broken").add_component<SongLoader>();
  // The %20 has to be decoded before the file is looked for, so the failure shows the path with a
  // plain space.
  bad->location = "file:///nowhere/My%20Song.mp3";
  frame();
  frame();  // fixed-step runs: the routine blocks on its job, so it is done by now
  EXPECT_TRUE(ok->finished);
  ASSERT_TRUE(ok->loaded) << ok->failure;
  EXPECT_EQ(ok->loaded->name, "tone");
  EXPECT_EQ(ok->loaded->asset_kind(), "audio_clip");
  EXPECT_NEAR(ok->loaded->length, 2.0f, 0.05f);
  EXPECT_EQ(ok->loaded->frequency, 44100);
  EXPECT_EQ(ok->loaded->channels, 2);
  EXPECT_NEAR(static_cast<double>(ok->loaded->samples), 88200, 2000);
  EXPECT_TRUE(bad->finished);
  EXPECT_FALSE(bad->loaded);
  EXPECT_NE(bad->failure.find("/nowhere/My Song.mp3"), std::string::npos) << bad->failure;
  EXPECT_NE(bad->failure.find("no such file"), std::string::npos) << bad->failure;

  // The file has 44100 samples a second and the mixer 48000, yet 30 frames must still move the
  // clock by exactly one second.
  AudioSource& s = new_source(ok->loaded);
  s.play();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FLOAT_EQ(s.time(), 1.0f);
  EXPECT_THROW(audio::take_clip(nullptr), audio::AudioClipError);
}

TEST_F(AudioWorld, ThemePackagesDecodeTheirAudioClips) {
  const auto decoder = archive::find_asset_decoder("audio_clip");
  ASSERT_TRUE(decoder) << "the engine's start registers the decoder";
  const auto src = audio::test::make_tone_file("tone.mp3", "-c:a libmp3lame -b:a 128k");
  const auto bytes = audio::test::read_bytes(src);
  archive::ManifestAsset record;
  record.path = "audio/song.mp3";
  record.kind = "audio_clip";
  record.name = "song";
  auto result = decoder({record, bytes, {}});
  ASSERT_TRUE(result) << result.error();
  auto clip = std::dynamic_pointer_cast<AudioClip>(*result);
  ASSERT_TRUE(clip);
  EXPECT_NEAR(clip->length, 2.0f, 0.06f);
  AudioSource& s = new_source(clip);
  tap(s);
  s.play();
  frame();
  // Lossy coding does not keep exact sample values, so the energy of the whole block is summed;
  // silence would give 0.
  double energy = 0;
  for (float v : blocks_.at(0)) energy += v * v;
  EXPECT_GT(energy, 1.0) << "the package's song plays";

  // Bytes that are no sound must come back as a failed result that names the package entry, not as
  // an empty clip.
  const std::vector<std::uint8_t> junk(5000, 0x11);
  auto bad = decoder({record, junk, {}});
  EXPECT_FALSE(bad);
  EXPECT_NE(bad.error().find("audio/song.mp3"), std::string::npos) << bad.error();
}

}  // namespace
}  // namespace kestrava
