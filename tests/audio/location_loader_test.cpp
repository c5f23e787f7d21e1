#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/clip_loader.h"
#include "engine/audio/file_location.h"
#include "tests/audio/audio_fixtures.h"

namespace kestrava::audio {
namespace {

TEST(FileLocation, PercentDecoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"My%20Song.mp3", "My Song.mp3"},
      {"%E2%99%AB.ogg", "\xE2\x99\xAB.ogg"},
      {"100%.mp3", "100%.mp3"},
      {"a%2", "a%2"},
      {"%zz", "%zz"},
      {"%41%62c", "Abc"},
      {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(percent_decode(in), want) << in;
}

TEST(FileLocation, LocalPathsFromLocations) {
  const std::pair<const char*, const char*> cases[] = {
      {"file:///sdcard/Music/My Song.mp3", "/sdcard/Music/My Song.mp3"},
      {"file:///sdcard/Music/My%20Song.mp3", "/sdcard/Music/My Song.mp3"},
      {"FILE:///a/b.ogg", "/a/b.ogg"},
      {"file://localhost/a/b.ogg", "/a/b.ogg"},
      {"file:///C:/Music/a.mp3", "C:/Music/a.mp3"},
      {"file://songs/a.mp3", "songs/a.mp3"},
      {"/plain/path.mp3", "/plain/path.mp3"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(local_path_from_location(in), want) << in;
  for (const char* bad : {"http://example.invalid/a.mp3", "content://media/1", "file://", ""}) {
    EXPECT_THROW(local_path_from_location(bad), AudioError) << bad;
  }
}

TEST(FileLocation, AFileNameWithARealPercentSequenceStillLoads) {
  const auto src = test::make_tone_file("tone.wav", "-c:a pcm_s16le");
  const auto odd = test::fixture_dir() / "odd%20name.wav";
  std::filesystem::copy_file(src, odd, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(local_path_from_location("file://" + odd.string()), odd.string());
}

ClipDataRef wait_for(const JobRef<ClipDataRef>& job) {
  job->wait();
  EXPECT_TRUE(job->is_done());
  auto r = job->result();
  return r ? *r : nullptr;
}

TEST(LocationLoader, LoadsFilesWithSpacesAndPercentEncoding) {
  const auto src = test::make_tone_file("tone.mp3", "-c:a libmp3lame -b:a 128k");
  const auto dir = test::fixture_dir() / "My Music";
  std::filesystem::create_directories(dir);
  const auto spaced = dir / "Song Name #1 (live).mp3";
  std::filesystem::copy_file(src, spaced, std::filesystem::copy_options::overwrite_existing);

  const std::string plain = "file://" + spaced.string();
  std::string encoded = "file://";
  for (char c : spaced.string()) {
    if (c == ' ') encoded += "%20";
    else if (c == '#') encoded += "%23";
    else if (c == '(') encoded += "%28";
    else encoded += c;
  }
  for (const std::string& location : {plain, encoded}) {
    const auto job = load_location_async(location, {});
    const ClipDataRef clip = wait_for(job);
    ASSERT_TRUE(clip) << location << ": " << job->error();
    EXPECT_TRUE(job->succeeded());
    EXPECT_EQ(clip->origin.path, spaced.string());
    EXPECT_NEAR(clip->length_seconds(), 2.0, 0.06);
    EXPECT_EQ(clip->info.frequency, 44100);
  }
}

TEST(LocationLoader, FailedLoadsNameTheFileAndTheReason) {
  const auto empty = test::fixture_dir() / "empty song.mp3";
  test::write_bytes(empty, {});
  const auto junk = test::fixture_dir() / "junk.ogg";
  test::write_bytes(junk, std::vector<std::uint8_t>(3000, 0x5a));
  struct Case {
    std::string location;
    std::string reason;
  };
  const Case cases[] = {
      {"file://" + (test::fixture_dir() / "gone.mp3").string(), "no such file"},
      {"file://" + empty.string(), "the file is empty"},
      {"file://" + junk.string(), "not a readable audio file"},
      {"https://example.invalid/song.mp3", "only file:// locations"},
  };
  for (const Case& c : cases) {
    const auto job = load_location_async(c.location, {});
    EXPECT_EQ(wait_for(job), nullptr);
    EXPECT_FALSE(job->succeeded());
    const std::string error = job->error();
    EXPECT_NE(error.find(c.location), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(LocationLoader, LoadsRunOffTheCallingThreadInOrder) {
  const auto src = test::make_tone_file("tone.wav", "-c:a pcm_s16le");
  std::vector<JobRef<ClipDataRef>> jobs;
  for (int i = 0; i < 4; ++i) jobs.push_back(load_location_async("file://" + src.string(), {}));
  jobs.back()->wait();
  for (auto& j : jobs) EXPECT_TRUE(j->is_done()) << "earlier loads finished first";
}

}  // namespace
}  // namespace kestrava::audio
