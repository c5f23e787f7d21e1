#pragma once
// Capture: records the rendering scene into an MP4 file through the platform's recorder, moves the
// finished file to its dated name in the video folder and hands it to the host ("videoComplete"),
// then leads to the rate decision and the share step.
#include <memory>
#include <optional>
#include <string>

#include "capture/capture_control.h"
#include "platform/audio.h"
#include "platform/device_clock.h"
#include "platform/recorder.h"
#include "platform/ref.h"
#include "platform/rendering.h"

namespace kestrava {

// How long the recorded sound takes to fade out at the video's end.
inline constexpr double kSongFadeOutSeconds = 1.5;

class Capture : public CaptureControl {
 public:
  static Ref<Capture> instance;

  std::int32_t videoWidth = 720;
  std::int32_t videoHeight = 1280;
  std::int32_t videoFrameRate = 30;
  // The folder for exported videos; none when the host named none (its answer held no string).
  std::optional<std::string> videoDir;
  std::string videopath;
  Ref<AudioSource> recordableAudio;
  Ref<Camera> cam;
  bool isRunning = false;

  void on_create() override;
  void on_start() override;

  void StartCapturing() override;
  void StopCapturing() override;
  void OnStopCapturing();
  void GoToShareScreen() override;
  void PlayerScreen(std::string ads);
  void OnAdLoaded();
  void OnAdFailedToLoad();
  void OnAdClosed();
  void SetInterType();
  bool is_running() const override { return isRunning; }

  // The final path: videoDir joined with "Kestrava_{0}.mp4", {0} the local time to the millisecond.
  std::string GetVideoSavePath();
  // Whether a stop has begun, and whether the host's answers arrived (read by tests and dialogs).
  bool stop_requested() const { return isStopRecording; }
  bool host_answered() const { return isAndroidCallbackReceived; }
  bool ad_answered() const { return isADResponseReceived; }

 private:
  void take_video_size();
  Routine stop_sequence();
  void stop_failed(const std::string& reason);
  // The waiting step for the ad answer and the host's reply; nothing in the core starts it.
  Routine ManageRateDialog();

  std::shared_ptr<recorder::Mp4Recorder> recorder_;
  std::shared_ptr<recorder::RecordingClock> clock_;
  std::shared_ptr<recorder::CameraInput> camera_input_;
  std::shared_ptr<recorder::AudioInput> audio_input_;
  bool isStopRecording = false;
  bool isADResponseReceived = false;
  bool isAndroidCallbackReceived = false;
};

// The file name of a video exported at `t`: "Kestrava_yyyy_MM_dd_HH_mm_ss_fff.mp4".
std::string video_file_name(const LocalDateTime& t);
// `folder` and `name` joined with exactly one separator; an empty folder gives the bare name.
std::string join_video_path(const std::string& folder, const std::string& name);

// Registers the component class of this file; capture/capture_classes.cpp runs it.
void register_capture_class();

}  // namespace kestrava
