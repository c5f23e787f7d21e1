/*
 * Keeps the state of one export as a sequence of phases moved on by calls from the preview.
 * begin() clears everything and waits for the rendering scene, whose arrival starts the recording
 * phase and whose departure ends it. The video path and the reasons for a failure are gathered on
 * the way, and frame_ran() limits both the wait and the recording by counting frames.
 */
#include "app/preview_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrava::app {
namespace {

constexpr const char* kRenderingScene = "CardSlideScene";
constexpr double kFrameRate = 30;

}  // namespace

void PreviewExport::begin() {
  *this = PreviewExport();
  phase_ = Phase::starting;
}

void PreviewExport::take_scene(const std::string& name) {
  if (phase_ == Phase::starting && name == kRenderingScene) {
    phase_ = Phase::recording;
  } else if (phase_ == Phase::recording && name != kRenderingScene) {
    phase_ = Phase::done;
    if (!video_ && failure_.empty()) failure_ = "the rendering scene ended without a video";
  }
}

// The path has to arrive before the scene change that ends the recording: once the phase is done
// it is ignored.
void PreviewExport::take_video(const std::string& path) {
  if (running()) video_ = path;
}

void PreviewExport::take_capture(const capture_report::Report& report) {
  if (!running()) return;
  switch (report.kind) {
    case capture_report::Kind::start_failed:
      if (failure_.empty()) failure_ = "starting the recording failed: " + report.reason;
      break;
    case capture_report::Kind::stop_failed:
      if (failure_.empty()) failure_ = "stopping the recording failed: " + report.reason;
      break;
    case capture_report::Kind::kept_elsewhere:
      note_ = report.reason;
      break;
  }
}

void PreviewExport::take_failure(const failure_report::Report& report) {
  if (phase_ == Phase::starting && report.kind == failure_report::Kind::rendering_scene_not_started)
    start_note_ = report.reason;
}

bool PreviewExport::frame_ran(double total_seconds) {
  if (phase_ == Phase::starting) {
    // The 151st frame without the rendering scene gives the export up.
    if (++waited_ > kStartFrames) {
      phase_ = Phase::done;
      failure_ = "the rendering scene did not start" + (start_note_.empty() ? std::string() : " (" + start_note_ + ")");
    }
    return false;
  }
  if (phase_ != Phase::recording) return false;
  ++frames_;
  // Whatever length the theme claims, the count stays within an hour of video.
  const double seconds = std::isfinite(total_seconds) ? std::clamp(total_seconds, 0.0, 3600.0) : 0.0;
  // Worked out anew each frame, so a length that becomes known late still counts. A 10 s theme
  // makes 300 frames and a limit of 2 * 300 + 1800 = 2400, so frame 2401 asks for the stop, and
  // the message says 80 s.
  total_ = static_cast<std::int64_t>(std::lround(seconds * kFrameRate));
  if (stop_asked_ || frames_ <= frame_limit(total_)) return false;
  stop_asked_ = true;
  if (failure_.empty())
    failure_ = "the theme did not end its recording within " + std::to_string(frame_limit(total_) / 30) +
               " s of video; the recording was stopped there";
  return true;
}

std::string PreviewExport::progress_text() const {
  char line[128];
  if (phase_ == Phase::starting) return "exporting: starting the rendering scene";
  if (total_ > 0) {
    const double fraction = std::min(1.0, static_cast<double>(frames_) / static_cast<double>(total_));
    std::snprintf(line, sizeof line, "exporting: %d %% (%lld of %lld frames)", static_cast<int>(fraction * 100),
                  static_cast<long long>(frames_), static_cast<long long>(total_));
  } else {
    std::snprintf(line, sizeof line, "exporting: %lld frames", static_cast<long long>(frames_));
  }
  return line;
}

}  // namespace kestrava::app
