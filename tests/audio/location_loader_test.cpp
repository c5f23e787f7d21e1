#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

#include "engine/audio/clip_loader.h"
#include "engine/audio/file_location.h"
#include "tests/audio/audio_fixtures.h"

namespace kestrava::audio {
namespace {

// Decoding works byte by byte, so a UTF-8 character takes three sequences in the second case. A
// percent sign without two hex digits after it stays as it is and is not an error.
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

// The scheme's case does not matter, "localhost" is dropped, and the slash before a drive letter
// goes. Any other host part is taken as the start of a relative path, as in "songs/a.mp3".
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
  // Other schemes and locations without a path throw instead of giving back an empty or made-up
  // path.
  for (const char* bad : {"http://example.invalid/a.mp3", "content://media/1", "file://", ""}) {
    EXPECT_THROW(local_path_from_location(bad), AudioError) << bad;
  }
}

TEST(FileLocation, AFileNameWithARealPercentSequenceStillLoads) {
  const auto src = test::make_tone_file("tone.wav", "-c:a pcm_s16le");
  const auto odd = test::fixture_dir() / "odd%20name.wav";
  std::filesystem::copy_file(src, odd, std::filesystem::copy_options::overwrite_existing);
  // The literal name wins when such a file exists, so the copy above must be on disk first; plain
  // decoding would give "odd name.wav".
  EXPECT_EQ(local_path_from_location("file://" + odd.string()), odd.string());
}

// Waits for the job to end and flattens its two levels of "nothing" into one null pointer, so
// callers can test a failed load directly.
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
  // Slashes and the closing bracket stay unescaped, so the location mixes encoded and plain
  // characters.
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
    // Both spellings must lead to the same path on disk, with the escapes gone.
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
    // The message has to quote the location as the caller gave it, not the path made from it.
    EXPECT_NE(error.find(c.location), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(LocationLoader, LoadsRunOffTheCallingThreadInOrder) {
  const auto src = test::make_tone_file("tone.wav", "-c:a pcm_s16le");
  constexpr int kLoads = 4;
  // The loader thread is held until every load has been asked for: a load done by then ran elsewhere.
  std::latch gate(1);
  // Blocks the loader thread by a reference to `gate`, so no early return (such as a failed
  // ASSERT) may come between here and count_down(): the thread would be left waiting on a
  // destroyed latch.
  run_on_loader_thread([&] { gate.wait(); });
  // After each load a probe, queued on the loader thread behind it, notes which loads are done.
  std::vector<JobRef<ClipDataRef>> jobs(kLoads);
  std::vector<std::vector<bool>> done_at_probe(kLoads);
  std::vector<std::thread::id> probe_threads(kLoads);
  std::latch probes(kLoads);
  for (int i = 0; i < kLoads; ++i) {
    jobs[i] = load_location_async("file://" + src.string(), {});
    // `i` is copied because it changes before the probe runs; the vectors are captured by
    // reference and have their full size already, so nothing moves under the probe.
    run_on_loader_thread([&, i] {
      probe_threads[i] = std::this_thread::get_id();
      // Reads `jobs` without a lock: the gate opens only after the loop has filled it.
      for (const auto& job : jobs) done_at_probe[i].push_back(job->is_done());
      probes.count_down();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time for a load run elsewhere to end
  std::vector<bool> done_while_held;
  for (const auto& job : jobs) done_while_held.push_back(job->is_done());
  gate.count_down();
  // Until this returns the probes may still be writing their results, so nothing below may move
  // above it.
  probes.wait();

  EXPECT_EQ(done_while_held, std::vector<bool>(kLoads, false)) << "loads wait their turn on the loader thread, none runs on the calling one";
  for (int i = 0; i < kLoads; ++i) {
    std::vector<bool> want(kLoads, false);
    // For i = 1 of four loads this wants true, true, false, false: the probe's own load and those
    // before it are done, later ones not yet begun or at least not finished.
    std::fill(want.begin(), want.begin() + i + 1, true);
    EXPECT_EQ(done_at_probe[i], want) << "loads up to " << i << " and no later one done when its probe ran";
    EXPECT_EQ(probe_threads[i], probe_threads[0]) << "one loader thread";
  }
  EXPECT_NE(probe_threads[0], std::this_thread::get_id());
  for (const auto& job : jobs) {
    ASSERT_TRUE(wait_for(job)) << job->error();
  }
}

}  // namespace
}  // namespace kestrava::audio
