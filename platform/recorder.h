#pragma once
// The MP4 recorder: an H.264 + AAC MP4 writer fed by a camera input (RGBA frames) and an audio input
// (interleaved float samples), timed by a recording clock. Finishing is an asynchronous job that
// hands back the written file's path.
//
// Threads: a frame commit converts the frame to the video's format on the committing thread, split
// in bands of rows over the recorder's own conversion threads, and hands it on; H.264 encoding runs
// on the recorder's video encoder thread (x264 adds its own), AAC on its audio encoder thread, both
// writing into the one file under a lock. So while frame n encodes, the caller
// renders frame n + 1. Between the two sits a queue of a few converted frames and a few seconds of
// audio: memory does not grow with the recording's length, and a full queue makes a commit wait
// (wait_if_busy) or drop the frame. The file's bytes do not depend on this timing: committing frames
// one by one after each was encoded gives the same file as committing them as fast as they come.
// (With more than one encoder thread, x264's rate control under the peak-rate limit reads the sizes
// of frames still being encoded, so its bits vary a little from run to run whatever the pacing.)
//
// Typical use (the capture controller):
//   auto clock = recorder::create_real_time_clock();
//   auto rec = recorder::create_mp4_recorder({720, 1280, 30.0, rate, channels, 5'909'760, 3});
//   auto camera = recorder::create_camera_input(rec, clock, {cam});      // fed by the renderer
//   auto audio = recorder::create_audio_input(rec, clock, *recordableAudio);  // fed by the mixer
//   (or the push forms: create_camera_input(rec, clock) and camera->push_frame(...) per frame)
//   audio->dispose(); camera->dispose();
//   auto job = rec->finish_writing();   // co_await job; then job->result() is the file's path
//   recorder::move_recording(*job->result(), final_path);  // a rename, or a safe copy across disks
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/async_job.h"

namespace kestrava {
class Camera;
class AudioSource;
}  // namespace kestrava

namespace kestrava::recorder {

// Thrown by the factories when a recorder cannot be set up; what() says which file and why.
class RecorderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RecorderSettings {
  int width = 720;                 // pixels, even
  int height = 1280;               // pixels, even
  double frame_rate = 30.0;        // frames per second of the video track (constant frame rate)
  int sample_rate = 48000;         // Hz of the audio track; 0 (or channel_count 0): no audio track
  int channel_count = 2;           // interleaved channels of the pushed samples (1 mono, 2 stereo, ... 8)
  int video_bit_rate = 5'909'760;  // bits per second
  int key_frame_interval = 3;      // SECONDS between key frames: GOP = key_frame_interval * frame_rate
                                   // frames (90 at 3 s and 30 fps); 0: every frame a key frame
  // The finished file. Empty: a fresh name in the engine's recording folder. The recorder writes a
  // hidden temporary file in the same folder and renames it here only when the file is complete
  // (replacing only a regular file, as move_recording does; anything else fails the recording).
  std::string output_path;
  // H.264 encoder threads; 0: set_encoder_threads' choice, else one per core this process may run on
  // (its CPU affinity), at most 8.
  int encoder_threads = 0;
  // Threads converting each committed frame, the committing thread included (at most 64); 0:
  // set_conversion_threads' choice, else set_encoder_threads', else the render pool's default
  // (KESTRAVA_RENDER_THREADS, else the cores this process may run on, at most 8). The converted
  // bytes are the same for every count.
  int conversion_threads = 0;
  // The sound's end: with `audio_ends_with_video` the audio track is cut or padded with silence to
  // end where the video's last frame ends (players see one length); the last
  // `audio_fade_out_seconds` of it (0 to 60; 0: none) fade to silence instead of stopping short.
  // Either keeps that many seconds of audio (plus half a second when ending with the video) queued
  // until finish_writing(): a failed recording loses them with the rest.
  bool audio_ends_with_video = false;
  double audio_fade_out_seconds = 0;
};

// Where frames and samples sit on the recording's timeline.
class RecordingClock {
 public:
  virtual ~RecordingClock() = default;
  // Nanoseconds since the recording's time zero.
  virtual std::int64_t timestamp_ns() = 0;
  // True when time advances in whole frame steps independent of the machine's speed: inputs then
  // wait for the encoder instead of dropping frames.
  virtual bool is_fixed_step() const = 0;
};

// Frame n at n / rate: exports are smooth and exactly timed whatever the machine's speed.
// tick() advances one frame; every reading between two ticks gives the same time.
class FixedStepClock : public RecordingClock {
 public:
  virtual void tick() = 0;
  virtual std::int64_t frame() const = 0;
};

// Finishing hands back the written file's path through a job (common/async_job.h): poll
// is_done() between frames or `co_await` it in a frame routine; result() is the path, or error()
// says why there is no file.
using RecordingJob = Job<std::string>;

class Mp4Recorder {
 public:
  // Destroying a recorder that was not finished abandons the recording: its temporary file is
  // removed and nothing appears at the output path. Destroying it after finish_writing() waits
  // for the finish to complete.
  virtual ~Mp4Recorder() = default;
  virtual const RecorderSettings& settings() const = 0;
  // The path the finished file will have.
  virtual const std::string& output_path() const = 0;

  // One video frame: RGBA8, premultiplied alpha (shown over black, i.e. alpha is dropped), top row
  // first, `stride` bytes from one row to the next (negative: rows stored bottom-up). Any size: it
  // is scaled to the video's size. The pixels are read during the call only (converted to BT.709
  // limited-range yuv420p before it returns); the caller may reuse them at once.
  // `timestamp_ns` places it on the timeline at frame round(t * rate); a frame landing on an
  // already filled slot is dropped, a gap is filled by repeating the previous frame. With
  // `wait_if_busy` the call blocks while the encoder's queue is full; otherwise the frame is
  // dropped then. Returns false when the frame was not taken (dropped, finished or failed). Any
  // thread; commits from several threads take turns. A frame that cannot be converted fails the
  // recording (finish_writing()'s job then says why).
  virtual bool commit_frame(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride,
                            std::int64_t timestamp_ns, bool wait_if_busy) = 0;
  // Interleaved float samples (channel_count per sample frame, nominally -1..1) starting at
  // `timestamp_ns`. Samples follow each other without gaps; a timestamp more than one video frame
  // past the end of the audio so far is filled with silence. Returns false when not taken.
  virtual bool commit_samples(std::span<const float> interleaved, std::int64_t timestamp_ns,
                              bool wait_if_busy) = 0;

  // Ends the recording: everything committed so far is encoded, the file is closed with its index
  // at the front and renamed to output_path(). Returns at once; later calls return the same job.
  virtual JobRef<std::string> finish_writing() = 0;

  // Counters for progress and diagnostics.
  virtual std::int64_t frames_encoded() const = 0;  // video frames written so far, repeats included
  virtual std::int64_t frames_dropped() const = 0;  // frames not taken (too early or queue full)
};

// The camera input: hands each frame a camera renders to the recorder, timed by the clock.
class CameraInput {
 public:
  virtual ~CameraInput() = default;
  // Takes one rendered frame (RGBA8 premultiplied, top row first). No effect once disposed.
  virtual void push_frame(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride) = 0;
  // Stops the input: when it returns, no further frame reaches the recorder. Idempotent.
  virtual void dispose() = 0;
};

// The audio input: hands the samples one audio source plays to the recorder, timed by the clock.
class AudioInput {
 public:
  virtual ~AudioInput() = default;
  // Takes one block of interleaved float samples, in the recorder's channel count. Any thread.
  virtual void push_samples(std::span<const float> interleaved) = 0;
  // Stops the input: when it returns, no further sample reaches the recorder. Idempotent.
  virtual void dispose() = 0;
};

// The H.264 encoder and conversion threads of recorders whose settings leave the choice
// (encoder_threads, conversion_threads 0); 0: chosen from the cores this process may run on.
void set_encoder_threads(int threads);
// The conversion threads of recorders whose settings leave the choice; 0: set_encoder_threads'.
void set_conversion_threads(int threads);

// Throws RecorderError (invalid settings, unwritable folder, missing encoder) with path and reason.
std::shared_ptr<Mp4Recorder> create_mp4_recorder(const RecorderSettings& settings);

// The clock for the running frame loop, zero at creation. Live runs: a steady clock (any thread).
// Fixed-step runs (exports, tests): the engine's frame time, frame n of the run at n steps, so an
// export is smooth and exactly timed whatever the machine's speed (main thread only).
std::shared_ptr<RecordingClock> create_real_time_clock();
// Always a steady clock, zero at creation (tools and tests outside the frame loop).
std::shared_ptr<RecordingClock> create_steady_clock();
// Exports and tests: frame n at n / frame_rate.
std::shared_ptr<FixedStepClock> create_fixed_step_clock(double frame_rate);

std::shared_ptr<CameraInput> create_camera_input(std::shared_ptr<Mp4Recorder> recorder,
                                                 std::shared_ptr<RecordingClock> clock);
std::shared_ptr<AudioInput> create_audio_input(std::shared_ptr<Mp4Recorder> recorder,
                                               std::shared_ptr<RecordingClock> clock);

// The capture controller's forms, fed by the scene: every frame the cameras render (after their
// image effects; with several cameras, the one that renders last, i.e. the highest depth, whose
// frame holds the others' beneath it), and every block of samples `source` plays (its output tap:
// after its volume and mute, silence while it plays nothing; the source itself is not muted). The
// inputs stop taking frames and samples when disposed; the cameras and the source may be destroyed
// before that. Throws RecorderError when no camera is given.
std::shared_ptr<CameraInput> create_camera_input(std::shared_ptr<Mp4Recorder> recorder,
                                                 std::shared_ptr<RecordingClock> clock,
                                                 const std::vector<Camera*>& cameras);
std::shared_ptr<AudioInput> create_audio_input(std::shared_ptr<Mp4Recorder> recorder,
                                               std::shared_ptr<RecordingClock> clock, AudioSource& source);

// Moves a finished recording to `to`: a rename when both are on one file system, else a copy into
// a hidden temporary file beside `to` that is renamed into place before `from` is removed, so `to`
// never holds a partial file. Any thread; the caller owns both paths (no other thread of this
// process may move them meanwhile).
// Only a regular file at `to` is replaced; a link there is replaced itself (never followed), unless
// it points at something that is not a regular file. A folder, device, named pipe or socket (or a
// link to one) is refused and left as it was, even when it takes the place of a file while the
// move runs: the last step is checked by the rename itself (atomically where the file system can:
// Linux's RENAME_NOREPLACE / RENAME_EXCHANGE), not only before it.
// Throws RecorderError with both paths and the reason ("it is a named pipe, ...", or the system's
// error); `from` is then left as it was and `to` untouched.
void move_recording(const std::string& from, const std::string& to);

// The folder where recordings without an output path are written (created when missing).
// Default: the system's temporary folder + "/kestrava-recordings". Set it on the same file system as
// the final video folder so that moving a finished file there is a rename.
void set_recording_folder(const std::string& folder);
std::string recording_folder();

// What a video file at `path` is, read back without decoding: complete when it opens as an MP4 with
// one H.264 video track and one AAC audio track, every packet up to its end reads, and the video's
// frames reach its stated length. Any thread; opens the file read-only and only a regular file;
// never throws (problem says why it is not complete). Bounded: at most 2 hours of packets are read.
struct RecordingCheck {
  bool complete = false;
  std::int64_t video_frames = 0;
  double seconds = 0;    // the file's stated length
  std::string problem;   // empty when complete
};
RecordingCheck check_recording(const std::string& path);

// Removes the temporary files (".NAME.XXXXXXXX.part") that killed runs left in `folder`; those of
// recordings still running, in this process or another, stay. Returns how many went.
int remove_stale_recordings(const std::string& folder);

}  // namespace kestrava::recorder
