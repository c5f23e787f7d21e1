#pragma once
// An export started from `kestrava preview`: follows the core's scene changes, its "videoComplete"
// call, its capture and failure reports (for the reasons of a failure) from the press of E to the
// return to the preview scene, counts the recorded frames and says how it went. The preview runs
// the frames; this only keeps account.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/capture_report.h"
#include "platform/failure_report.h"

namespace kestrava::app {

class PreviewExport {
 public:
  enum class Phase { idle, starting, recording, done };

  // E was pressed and the export asked for.
  void begin();
  // What the core reported while it runs.
  void take_scene(const std::string& name);
  // The path the core handed over with "videoComplete".
  void take_video(const std::string& path);
  // What the capture controller reported: why there is no video, or where it was kept.
  void take_capture(const capture_report::Report& report);
  // What the core reported as failing, for why the rendering scene did not start.
  void take_failure(const failure_report::Report& report);
  // One frame ran. `total_seconds`: the theme's length as the core holds it (0 when unknown).
  // True once when the recording has run past its limit: the preview then stops it.
  bool frame_ran(double total_seconds);

  Phase phase() const { return phase_; }
  bool running() const { return phase_ == Phase::starting || phase_ == Phase::recording; }
  // Frames run in the rendering scene, and how many the theme's length makes.
  std::int64_t frames() const { return frames_; }
  std::int64_t total_frames() const { return total_; }
  // The finished video, or why there is none (set once done).
  const std::optional<std::string>& video() const { return video_; }
  const std::string& failure() const { return failure_; }
  // A problem that still left a video (its move to the video folder failed, say).
  const std::string& note() const { return note_; }
  // One line for the screen: "exporting: 45 % (135 of 300 frames)".
  std::string progress_text() const;

  // The rendering scene must stand within this many frames of the press, and the recording end
  // within twice the theme's length (at least a minute): past either the export is given up.
  static constexpr std::int64_t kStartFrames = 150;
  static std::int64_t frame_limit(std::int64_t total) { return total * 2 + 30 * 60; }

 private:
  void fail(const std::string& why);

  Phase phase_ = Phase::idle;
  std::int64_t frames_ = 0;
  std::int64_t waited_ = 0;
  std::int64_t total_ = 0;
  std::optional<std::string> video_;
  std::string failure_;
  std::string note_;
  std::string start_note_;
  bool stop_asked_ = false;
};

}  // namespace kestrava::app
