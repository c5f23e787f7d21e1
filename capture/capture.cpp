#include "capture/capture.h"

#include <filesystem>

#include "capture/dialog_manager.h"
#include "common/video_size.h"
#include "common/log.h"
#include "host/error_sink.h"
#include "host/host_calls.h"
#include "host/package_manager.h"
#include "platform/app.h"
#include "platform/capture_report.h"
#include "platform/component_registry.h"
#include "platform/theme_package.h"
#include "theme/theme_controller.h"

namespace kestrava {

Ref<Capture> Capture::instance;

// 2022-03-05 14:07:09.042 gives "Kestrava_2022_03_05_14_07_09_042.mp4"; the milliseconds keep
// exports within one second apart.
std::string video_file_name(const LocalDateTime& t) {
  return "Kestrava_" + format_date_time(t, "yyyy_MM_dd_HH_mm_ss_fff") + ".mp4";
}

// The path operator adds a separator only where one is lacking, so "/v" and "/v/" give the same
// result. An absolute name would replace the folder.
std::string join_video_path(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

// 720 x 1280 whatever the screen, unless the user asked for another size: canvases, texts,
// particles and glows are then drawn at it, not scaled up from 720p. A size that is not a video's
// (a small or odd screen taken as the size) falls back to 720 x 1280.
void Capture::take_video_size() {
  const std::optional<VideoSize> asked = application::video_size();
  const VideoSize size = asked ? video_size_for_screen(asked->width, asked->height) : kReferenceVideoSize;
  videoWidth = size.width;
  videoHeight = size.height;
}

void Capture::on_create() {
  instance = Ref<Capture>(this);
  take_video_size();
}

void Capture::on_start() {
  take_video_size();
  if (application::is_android()) {
    PackageManager* bridge = PackageManager::instance.get();
    if (!bridge) throw std::runtime_error("there is no host bridge");
    bridge->SetContex();
    videoDir = bridge->CallStaticAndroidMethod<std::string>(host_calls::kGetDirectoryDCIM);
  } else if (auto folder = application::video_folder()) {
    // The desktop app names its video folder; without one the component's own setting stays.
    videoDir = *folder;
  }
}

void Capture::StartCapturing() {
  isRunning = true;
  try {
    engine_log::write("Started Recoding...");
    const int sample_rate = audio::output_sample_rate();
    const int channels = channel_count(audio::output_speaker_mode());
    clock_ = recorder::create_real_time_clock();
    recorder::RecorderSettings settings;
    settings.width = videoWidth;
    settings.height = videoHeight;
    settings.frame_rate = 30.0;
    settings.sample_rate = sample_rate;
    settings.channel_count = channels;
    settings.video_bit_rate = application::video_bit_rate().value_or(video_bit_rate_for({videoWidth, videoHeight}));
    settings.key_frame_interval = 3;
    // A song longer than the theme fades out over the video's last moments instead of stopping
    // short, and the sound ends with the last frame.
    settings.audio_fade_out_seconds = kSongFadeOutSeconds;
    settings.audio_ends_with_video = true;
    recorder_ = recorder::create_mp4_recorder(settings);
    // Every platform records the camera: without its input a desktop export would have no picture.
    Camera* camera = cam.get();
    if (!camera) throw std::runtime_error("the capture controller has no camera to record (cam)");
    camera_input_ = recorder::create_camera_input(recorder_, clock_, {camera});
    AudioSource* source = recordableAudio.get();
    if (!source) throw std::runtime_error("the capture controller has no audio source to record (recordableAudio)");
    audio_input_ = recorder::create_audio_input(recorder_, clock_, *source);
  } catch (const std::exception& e) {
    try {
      engine_log::write("Found an error on StartCapturing() : " + std::string(e.what()));
      capture_report::report({capture_report::Kind::start_failed, e.what(), {}});
    } catch (const std::exception& e2) {
      report_error("Start : " + std::string(e2.what()));
    }
  }
}

// Reads the clock on each call, so two calls can give different names. stop_sequence() therefore
// calls it once and keeps the result.
std::string Capture::GetVideoSavePath() {
  videopath = join_video_path(videoDir.value_or(std::string()), video_file_name(device_now()));
  return videopath;
}

void Capture::StopCapturing() {
  // The flag is set by stop_sequence() and not cleared in this class, so one component finishes
  // one recording.
  if (isStopRecording) {
    print_log("Stop recording called again...");
    return;
  }
  start_routine("StopCapturing", stop_sequence());
}

Routine Capture::stop_sequence() {
  JobRef<std::string> job;
  std::string final_path;
  std::optional<std::string> kept_because;  // why the video will not be in the video folder
  try {
    isStopRecording = true;
    engine_log::write("Stopped Recoding...");
    isRunning = false;
    // The name carries the time the stop was asked for.
    if (videoDir) {
      final_path = GetVideoSavePath();
    } else {
      // Without a folder the recording would be lost: it is finished where the recorder writes.
      engine_log::write("No video folder was given (getDirectoryDCIM returned none): the video stays in " +
                        recorder::recording_folder());
      kept_because = "no video folder was given (getDirectoryDCIM returned none)";
    }
  } catch (const std::exception& e) {
    stop_failed(e.what());
    co_return;
  }
  // The theme's ending event fires in the animation pass, before that frame's sound is mixed and
  // its picture rendered: the inputs stay open to the end of the frame, so the video holds its
  // last frame (a 10 s theme gives 300 frames, not 299). A stop between frames records nothing more.
  co_await next_frame();
  try {
    if (audio_input_) audio_input_->dispose();
    if (camera_input_) camera_input_->dispose();
    if (!recorder_) throw std::runtime_error("no recording was started");
    job = recorder_->finish_writing();
  } catch (const std::exception& e) {
    stop_failed(e.what());
    co_return;
  }
  co_await job;
  std::optional<std::string> written = job->result();
  if (!written) {
    stop_failed(job->error());
    // Without a video there is nothing to share: back to the preview, where the user can try again.
    engine_log::write("The export made no video; back to the preview: " + job->error());
    recorder_.reset();
    scenes::load("Preview");
    co_return;
  }
  try {
    std::string handed = *written;
    engine_log::write("File moving is in process.!");
    if (videoDir) {
      try {
        recorder::move_recording(*written, final_path);
        handed = final_path;
      } catch (const std::exception& e) {
        // The host gets the file that exists, so the video is never lost.
        engine_log::write("Found an error :- " + std::string(e.what()));
        kept_because = e.what();
      }
    }
    videopath = handed;
    if (AudioSource* source = recordableAudio.get()) source->mute = true;
    engine_log::write("Video Recording is stopped.!");
    isRunning = false;
    print_log("Video path is : " + handed);
    if (kept_because) capture_report::report({capture_report::Kind::kept_elsewhere, *kept_because, handed});
    if (PackageManager* bridge = PackageManager::instance.get())
      bridge->CallStaticAndroidMethod(host_calls::kVideoComplete, handed);
    // Desktop runs have no host to answer "videoComplete".
    if (!application::is_android()) GoToShareScreen();
  } catch (const std::exception& e) {
    stop_failed(e.what());
  }
}

// The gated log line as before, and the failure as a value whether or not logging is on.
void Capture::stop_failed(const std::string& reason) {
  print_log("Found an error on : Stop Capturing" + reason);
  capture_report::report({capture_report::Kind::stop_failed, reason, {}});
}

void Capture::OnStopCapturing() {
  engine_log::write("OnStopCapturing Received");
  DialogManager* dialogs = DialogManager::instance.get();
  if (dialogs) {
    set_shown(dialogs->renderingDialog, false);
    set_shown(dialogs->loadingPanel, true);
    set_shown(dialogs->loadingPanel, false);
  }
  isAndroidCallbackReceived = true;
  if (dialogs) {
    dialogs->ManageRateDialog();
  } else {
    // A rendering scene without its dialogs would leave the user in it: share at once.
    GoToShareScreen();
  }
}

// Hands videopath to the host's player before the scene changes; on desktop only the clean-up and
// the return to Preview happen.
void Capture::GoToShareScreen() {
  if (ThemeController* state = ThemeController::instance.get()) state->ClearImages();
  if (application::is_android())
    if (PackageManager* bridge = PackageManager::instance.get())
      bridge->CallAndroidMethodWithoutContextData(host_calls::kPlayerscreen, {videopath, "ads"});
  collect_memory();
  scenes::load("Preview");
}

void Capture::PlayerScreen(std::string ads) {
  if (!application::is_android()) return;
  if (PackageManager* bridge = PackageManager::instance.get())
    bridge->CallAndroidMethodWithoutContextData(host_calls::kPlayerscreen, {videopath, ads});
  scenes::load(1);
}

// A failed load counts as an answer too: the flag says that the host replied, not that an ad is
// there.
void Capture::OnAdLoaded() { isADResponseReceived = true; }
void Capture::OnAdFailedToLoad() { isADResponseReceived = true; }

void Capture::OnAdClosed() {
  if (DialogManager* dialogs = DialogManager::instance.get()) {
    dialogs->ManageRateDialog();
  } else {
    GoToShareScreen();
  }
}

void Capture::SetInterType() {}

Routine Capture::ManageRateDialog() {
  co_await wait_until([this] { return isADResponseReceived && isAndroidCallbackReceived; });
  if (DialogManager* dialogs = DialogManager::instance.get()) {
    set_shown(dialogs->loadingPanel, false);
    dialogs->ManageRateDialog();
  }
}

void register_capture_class() {
  define_class<Capture>("Capture", [](auto& c) {
    c.field("videoWidth", &Capture::videoWidth);
    c.field("videoHeight", &Capture::videoHeight);
    c.field("videoFrameRate", &Capture::videoFrameRate);
    // A property instead of a plain field, because a missing folder has to be read and written as
    // null.
    c.template property<Json>(
        "videoDir", [](const Capture& k) { return k.videoDir ? Json(*k.videoDir) : Json(nullptr); },
        [](Capture& k, Json v) {
          // Checked before the assignment, so a number or a list raises FieldError and the old
          // folder stays.
          if (!v.is_null() && !v.is_string()) throw FieldError("videoDir is a folder name or null");
          k.videoDir = v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
        });
    c.field("videopath", &Capture::videopath);
    c.field("recordableAudio", &Capture::recordableAudio);
    c.field("cam", &Capture::cam);
    c.field("isRunning", &Capture::isRunning);
    c.operation("StartCapturing", &Capture::StartCapturing);
    c.operation("StopCapturing", &Capture::StopCapturing);
    c.operation("OnStopCapturing", &Capture::OnStopCapturing);
    c.operation("GoToShareScreen", &Capture::GoToShareScreen);
    c.operation("PlayerScreen", &Capture::PlayerScreen);
    c.operation("OnAdLoaded", &Capture::OnAdLoaded);
    c.operation("OnAdFailedToLoad", &Capture::OnAdFailedToLoad);
    c.operation("OnAdClosed", &Capture::OnAdClosed);
    c.operation("SetInterType", &Capture::SetInterType);
    c.instance_reference("instance", &Capture::instance);
  });
}

}  // namespace kestrava
