// Every way a recording can fail: bad settings, folders that cannot be written, a disk that fills
// up, a recording abandoned before it was finished. None leaves a half file at the target.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "media_probe.h"
#include "platform/recorder.h"

namespace kestrava::recorder {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Builds small mono recordings from one set of valid settings, drives them through the recorder's
// public calls and judges the outcome from outside. Refusals at creation are thrown, and
// creation_error turns them into text; later failures are read from the job that finish_writing
// returns, once that job is done. The listing of a fresh TempFolder is the second check, because a
// leftover temporary file would show up there. Where the encoder needs real work, feed_noise
// supplies matching pictures and sound.
RecorderSettings small(const std::string& path) {
  RecorderSettings s;
  s.width = 64;
  s.height = 64;
  s.sample_rate = 48000;
  s.channel_count = 1;
  s.video_bit_rate = 200'000;
  s.output_path = path;
  s.encoder_threads = 1;  // tiny pictures: more threads only cost start-up time
  return s;
}

// An empty result means creation succeeded; the new recorder is then dropped at once, unfinished.
// Exceptions other than RecorderError are not caught here.
std::string creation_error(const RecorderSettings& s) {
  try {
    create_mp4_recorder(s);
  } catch (const RecorderError& e) {
    return e.what();
  }
  return "";
}

TEST(RecorderFailure, InvalidSettingsAreRefusedWithTheReason) {
  TempFolder folder;
  struct Case {
    const char* what;
    void (*change)(RecorderSettings&);
    // A fragment of the expected error. The row that sets width 721 leaves the height at 64, so
    // its message must contain 721x64.
    const char* message;
  };
  const Case cases[] = {
      {"odd width", [](RecorderSettings& s) { s.width = 721; }, "721x64"},
      {"no height", [](RecorderSettings& s) { s.height = 0; }, "64x0"},
      {"zero frame rate", [](RecorderSettings& s) { s.frame_rate = 0.0; }, "frame rate"},
      {"negative bit rate", [](RecorderSettings& s) { s.video_bit_rate = -1; }, "bit rate"},
      {"nine channels", [](RecorderSettings& s) { s.channel_count = 9; }, "channel count"},
      {"odd sample rate", [](RecorderSettings& s) { s.sample_rate = 12345; }, "12345 Hz"},
      {"negative key-frame interval", [](RecorderSettings& s) { s.key_frame_interval = -3; }, "key-frame"},
      {"negative conversion threads", [](RecorderSettings& s) { s.conversion_threads = -1; }, "conversion threads"},
      {"too many conversion threads", [](RecorderSettings& s) { s.conversion_threads = 65; }, "got 65"},
  };
  for (const Case& c : cases) {
    // Fresh settings for each row, so one row's bad value cannot cause the next row's refusal.
    RecorderSettings s = small(folder.file("bad.mp4"));
    c.change(s);
    const std::string error = creation_error(s);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_TRUE(folder.entries().empty());
}

TEST(RecorderFailure, EveryCommonSpeakerModeRecords) {
  // Channel counts as the output's speaker modes number them: mono, stereo, quad, surround, 5.1, 7.1.
  TempFolder folder;
  for (int channels : {1, 2, 3, 4, 5, 6, 7, 8}) {
    RecorderSettings s = small(folder.file("channels.mp4"));
    s.channel_count = channels;
    auto recorder = create_mp4_recorder(s);
    // 1600 sample frames are a thirtieth of a second at 48000 Hz. Samples are interleaved, so six
    // channels need 9600 floats.
    const std::vector<float> block(static_cast<std::size_t>(1600 * channels), 0.1f);
    EXPECT_TRUE(recorder->commit_samples(block, 0, true)) << channels;
    // No picture was committed, so sound alone must be enough for the job to succeed.
    auto job = recorder->finish_writing();
    job->wait();
    ASSERT_TRUE(job->succeeded()) << channels << ": " << job->error();
    EXPECT_EQ((*stream_of_type(probe(folder.file("channels.mp4")), "audio"))["channels"], channels);
  }
}

TEST(RecorderFailure, UnwritableFoldersAreErrorsNamingFolderAndReason) {
  TempFolder folder;
  // The unnamed stream closes at the end of this statement, so the file is complete before a
  // recorder looks at it.
  std::ofstream(folder.file("plain-file")) << "not a folder";
  struct Case {
    std::string path;
    std::string folder;
    std::string reason;
  };
  const Case cases[] = {
      {folder.file("missing/out.mp4"), folder.file("missing"), "No such file or directory"},
      {folder.file("plain-file/out.mp4"), folder.file("plain-file"), "Not a directory"},
  };
  for (const Case& c : cases) {
    const std::string error = creation_error(small(c.path));
    EXPECT_NE(error.find(c.folder), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // The plain file must survive, and the missing folder must not have been created along the way.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"plain-file"});
  EXPECT_NE(creation_error(small(folder.path())).find("is a folder"), std::string::npos);
}

// Creation in a read-only folder, as an ordinary user: root is let through by the permissions, so
// under root the attempt runs in a child process that gives up root first.
std::string creation_error_without_root(const std::string& path) {
  if (::geteuid() != 0) return creation_error(small(path));
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  // Giving up root cannot be undone, so doing it in the test process would change the user for
  // every later test.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // Sent if the switch fails. It holds neither the folder nor the reason, so the caller's checks
    // fail and print it.
    std::string error = "could not give up root";
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) error = creation_error(small(path));
    if (::write(fds[1], error.data(), error.size()) < 0) _exit(2);
    // _exit keeps the child from returning into the test run and from flushing output buffers
    // copied from the parent.
    _exit(0);
  }
  ::close(fds[1]);
  // Reading ends once every write end is closed, which is why the parent closes its own first;
  // otherwise it would wait forever. Messages over 512 bytes arrive in several pieces.
  std::string error;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) error.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return error;
}

TEST(RecorderFailure, ReadOnlyFolderIsAnError) {
  TempFolder folder;
  // The unprivileged child must be able to pass through the outer folder; otherwise permission
  // would be denied there and not at the locked one.
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const std::string locked = folder.file("locked");
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const std::string error = creation_error_without_root(locked + "/out.mp4");
  EXPECT_NE(error.find(locked), std::string::npos) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(locked));
}

// Feeds `frames` frames of noise (incompressible, so the file grows fast).
void feed_noise(Mp4Recorder& recorder, int frames) {
  // The fixed seed gives the same pictures on every run.
  std::mt19937 noise(7);
  std::vector<std::uint8_t> picture(64 * 64 * 4);
  std::vector<float> sound(1600, 0.25f);
  for (int n = 0; n < frames; ++n) {
    for (auto& b : picture) b = static_cast<std::uint8_t>(noise());
    // Multiplying in 64 bits before dividing keeps rounding from adding up: frame 1 is at
    // 33'333'333 ns and frame 3 at exactly 100'000'000.
    const std::int64_t t = n * 1'000'000'000LL / 30;
    // The last argument asks to wait when the queue is full, so frames are not lost to speed.
    // Results are ignored; a write failure is read from the job.
    recorder.commit_samples(sound, t, true);
    recorder.commit_frame(picture.data(), 64, 64, 64 * 4, t, true);
  }
}

TEST(RecorderFailure, AbandonedRecordingLeavesNothingAndKeepsAnOlderFile) {
  TempFolder folder;
  const std::string target = folder.file("take.mp4");
  std::ofstream(target) << "an earlier finished video";
  JobRef<std::string> job;
  {
    // Leaving this block without finish_writing is what abandons the recording.
    auto recorder = create_mp4_recorder(small(target));
    feed_noise(*recorder, 20);
    EXPECT_EQ(folder.entries().size(), 2u);  // the older file and the temporary one
  }
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"take.mp4"});
  std::ifstream in(target);
  std::string text;
  std::getline(in, text);
  // The listing shows only the name; the text proves the older file was not overwritten.
  EXPECT_EQ(text, "an earlier finished video");
}

TEST(RecorderFailure, DroppingTheRecorderAfterFinishStillCompletesTheFile) {
  TempFolder folder;
  JobRef<std::string> job;
  {
    auto recorder = create_mp4_recorder(small(folder.file("kept.mp4")));
    feed_noise(*recorder, 30);
    job = recorder->finish_writing();
  }
  // There is no wait here: destroying the recorder must itself have seen the job through.
  ASSERT_TRUE(job->is_done());
  ASSERT_TRUE(job->succeeded()) << job->error();
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"kept.mp4"});
  EXPECT_EQ((*stream_of_type(probe(job->result().value_or("")), "video"))["nb_read_frames"], "30");
}

TEST(RecorderFailure, FullDiskFailsTheJobWithPathAndReason) {
  TempFolder folder;
  const std::string target = folder.file("full.mp4");
  // A file size limit makes writes fail past 64 KiB, as a full disk would.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  // Only the soft limit drops, because an ordinary user could not raise a lowered hard limit
  // again. Ignoring SIGXFSZ matters too: by default it kills the process, while ignored it lets
  // the write fail with an error.
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  JobRef<std::string> job;
  {
    auto recorder = create_mp4_recorder(small(target));
    // At 200,000 bits a second, 90 frames (3 seconds) come to about 75,000 bytes of video, past
    // the limit of 65,536.
    feed_noise(*recorder, 90);
    job = recorder->finish_writing();
    // The job must end before the old limit returns, or late writes could succeed.
    job->wait();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(job->is_done());
  EXPECT_FALSE(job->succeeded());
  EXPECT_NE(job->error().find(target), std::string::npos) << job->error();
  EXPECT_NE(job->error().find("File too large"), std::string::npos) << job->error();
  EXPECT_TRUE(folder.entries().empty());
}

// A named pipe at the output path is no older file to replace: the job fails and the pipe stays.
TEST(RecorderFailure, ANamedPipeAtTheTargetFailsTheJobAndStays) {
  TempFolder folder;
  const std::string target = folder.file("pipe.mp4");
  // Nothing reads from this pipe, so an ordinary open for writing would block and hang the test.
  ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
  JobRef<std::string> job;
  {
    auto recorder = create_mp4_recorder(small(target));
    feed_noise(*recorder, 10);
    job = recorder->finish_writing();
    job->wait();
  }
  EXPECT_FALSE(job->succeeded());
  EXPECT_NE(job->error().find(target), std::string::npos) << job->error();
  EXPECT_NE(job->error().find("it is a named pipe"), std::string::npos) << job->error();
  // The listing alone would also accept a regular file that had taken the pipe's name.
  EXPECT_TRUE(fs::is_fifo(target));
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"pipe.mp4"});
}

TEST(RecorderFailure, BadFramesAndSamplesAreRefused) {
  TempFolder folder;
  auto recorder = create_mp4_recorder(small(folder.file("bad-input.mp4")));
  std::vector<std::uint8_t> picture(64 * 64 * 4, 0);
  EXPECT_FALSE(recorder->commit_frame(nullptr, 64, 64, 256, 0, true));
  EXPECT_FALSE(recorder->commit_frame(picture.data(), 64, 64, 100, 0, true));  // stride shorter than a row
  EXPECT_FALSE(recorder->commit_frame(picture.data(), 0, 64, 256, 0, true));
  // Refused frames count as dropped even though the caller offered to wait.
  EXPECT_EQ(recorder->frames_dropped(), 3);
  EXPECT_FALSE(recorder->commit_samples({}, 0, true));
  // Time 0 must still be free: a refused frame may not use up its slot.
  EXPECT_TRUE(recorder->commit_frame(picture.data(), 64, 64, 256, 0, true));
  auto job = recorder->finish_writing();
  job->wait();
  EXPECT_TRUE(job->succeeded()) << job->error();
}

TEST(RecorderFailure, StereoBlocksMustHoldWholeSampleFrames) {
  TempFolder folder;
  RecorderSettings s = small(folder.file("stereo.mp4"));
  s.channel_count = 2;
  auto recorder = create_mp4_recorder(s);
  // Three floats are one and a half stereo sample frames; the four below are two whole ones.
  const std::vector<float> odd(3, 0.0f);
  EXPECT_FALSE(recorder->commit_samples(odd, 0, true));
  const std::vector<float> even(4, 0.0f);
  EXPECT_TRUE(recorder->commit_samples(even, 0, true));
}

TEST(RecorderFailure, WithoutAPathTheRecordingGoesToTheRecordingFolder) {
  TempFolder folder;
  // The test never creates this folder, so the recorder has to, unlike a missing parent in an
  // explicit path, which is an error.
  set_recording_folder(folder.file("recordings"));
  EXPECT_EQ(recording_folder(), folder.file("recordings"));
  auto recorder = create_mp4_recorder(small(""));
  // The chosen path is already known before the first frame, and the job must later report the
  // same one.
  const std::string target = recorder->output_path();
  EXPECT_EQ(fs::path(target).parent_path(), fs::path(folder.file("recordings")));
  EXPECT_EQ(fs::path(target).extension(), ".mp4");
  feed_noise(*recorder, 5);
  auto job = recorder->finish_writing();
  job->wait();
  ASSERT_TRUE(job->succeeded()) << job->error();
  EXPECT_EQ(job->result().value_or(""), target);
  EXPECT_TRUE(fs::exists(target));
  set_recording_folder("");
}

}  // namespace
}  // namespace kestrava::recorder
