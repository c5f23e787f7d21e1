// The MP4 recorder: the committing thread converts each RGBA frame to yuv420p (split over the
// recorder's thread pool) straight into a pooled frame; an encoder thread runs x264, another AAC
// (so that the sound never holds up the frames x264 waits for), both writing into the one file
// while the caller renders the next frame; finishing renames it into place.
extern "C" {
#include <libavutil/log.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/ffmpeg/av_error.h"
#include "engine/ffmpeg/av_handles.h"
#include "engine/raster/thread_pool.h"
#include "engine/recorder/mp4_encoders.h"
#include "engine/recorder/output_files.h"
#include "engine/recorder/recorder_stats.h"
#include "engine/recorder/rgba_to_yuv.h"
#include "engine/recorder/timeline.h"
#include "engine/recorder/work_queues.h"
#include "platform/recorder.h"

namespace kestrava::recorder {

using ffmpeg::av_error_text;

namespace {

// Converted frames waiting for the encoder (~1.4 MB each at 720x1280): x264 holds its own look-ahead
// and frame threads' frames, so one more is enough to keep it fed. One exported the 12-photo
// slideshow (2 and 4 cores, 720x1280 and 1080x1920) and the text theme as fast as four did, in 4 MB
// less at the peak; memory stays flat however long the recording.
constexpr std::size_t kYuvQueueFrames = 1;
constexpr double kAudioQueueSeconds = 4.0;
constexpr int kMaxFrameSide = 8192;

using ffmpeg::FramePtr;
using ffmpeg::PacketPtr;

struct YuvFrame {
  FramePtr frame;
  std::int64_t slot = 0;
};

struct AudioBlock {
  std::vector<float> samples;  // interleaved
  std::int64_t timestamp_ns = 0;
};

std::string settings_error(const RecorderSettings& s) {
  auto even_side = [](int v) { return v > 0 && v % 2 == 0 && v <= kMaxFrameSide; };
  if (!even_side(s.width) || !even_side(s.height))
    return "video size must be even and between 2 and 8192 pixels, got " + std::to_string(s.width) + "x" +
           std::to_string(s.height);
  if (!std::isfinite(s.frame_rate) || s.frame_rate <= 0.0 || s.frame_rate > 240.0)
    return "frame rate must be above 0 and at most 240, got " + std::to_string(s.frame_rate);
  if (s.sample_rate < 0) return "sample rate must not be negative, got " + std::to_string(s.sample_rate);
  if (s.channel_count < 0 || s.channel_count > 8)
    return "channel count must be 0 to 8, got " + std::to_string(s.channel_count);
  if (s.video_bit_rate <= 0) return "video bit rate must be positive, got " + std::to_string(s.video_bit_rate);
  if (s.key_frame_interval < 0)
    return "key-frame interval must not be negative, got " + std::to_string(s.key_frame_interval);
  if (s.encoder_threads < 0) return "encoder threads must not be negative, got " + std::to_string(s.encoder_threads);
  if (!std::isfinite(s.audio_fade_out_seconds) || s.audio_fade_out_seconds < 0 || s.audio_fade_out_seconds > 60)
    return "audio fade-out must be 0 to 60 seconds, got " + std::to_string(s.audio_fade_out_seconds);
  if (s.conversion_threads < 0 || s.conversion_threads > 64)
    return "conversion threads must be 0 to 64, got " + std::to_string(s.conversion_threads);
  return {};
}

// FFmpeg's default level prints x264's banner and statistics for every recording.
void quiet_ffmpeg_log() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_WARNING);
  });
}

// Converted frames come from a pool: a buffer returns to it when the encoder lets go of its frame,
// so steady recording allocates nothing.
class YuvFramePool {
 public:
  YuvFramePool(int width, int height) : width_(width), height_(height) {
    size_ = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, kAlign);
    pool_.reset(av_buffer_pool_init(static_cast<std::size_t>(size_), nullptr));
  }
  YuvFramePool(const YuvFramePool&) = delete;
  YuvFramePool& operator=(const YuvFramePool&) = delete;

  FramePtr take() {
    FramePtr frame(av_frame_alloc());
    if (!frame || !pool_) throw RecorderError("out of memory converting a frame");
    frame->buf[0] = av_buffer_pool_get(pool_.get());
    if (!frame->buf[0]) throw RecorderError("out of memory converting a frame");
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width_;
    frame->height = height_;
    if (av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, AV_PIX_FMT_YUV420P, width_, height_,
                             kAlign) < 0)
      throw RecorderError("cannot lay out a converted frame");
    return frame;
  }

 private:
  static constexpr int kAlign = 32;
  int width_;
  int height_;
  int size_ = 0;
  ffmpeg::BufferPoolPtr pool_;  // frees its buffers once the last frame is gone
};

class FfmpegMp4Recorder final : public Mp4Recorder {
 public:
  explicit FfmpegMp4Recorder(const RecorderSettings& settings);
  ~FfmpegMp4Recorder() override;

  const RecorderSettings& settings() const override { return settings_; }
  const std::string& output_path() const override { return files_.target; }
  bool commit_frame(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride,
                    std::int64_t timestamp_ns, bool wait_if_busy) override;
  bool commit_samples(std::span<const float> interleaved, std::int64_t timestamp_ns, bool wait_if_busy) override;
  JobRef<std::string> finish_writing() override;
  std::int64_t frames_encoded() const override { return frames_encoded_.load(); }
  std::int64_t frames_dropped() const override { return frames_dropped_.load(); }

 private:
  bool has_audio() const { return aenc_ != nullptr; }
  void open_file();
  void release_ffmpeg();
  void encode_loop();
  void audio_loop();
  void stop_audio_thread();
  void encode_video(YuvFrame& item);
  void send_video(AVFrame* frame, std::int64_t pts);
  void encode_audio(const AudioBlock& block);
  void add_silence(std::int64_t frames);
  void flush_audio(std::int64_t keep);
  void end_audio();
  void send_audio(int samples);
  void drain(AVCodecContext* ctx, AVStream* stream, AVPacket* packet);
  void finalize();
  void record_failure(const std::string& message);
  std::string write_error(int code) const;

  RecorderSettings settings_;
  Rate rate_;
  OutputFiles files_;
  std::string url_;

  ffmpeg::OutputFormatPtr mux_;
  ffmpeg::CodecContextPtr venc_;
  ffmpeg::CodecContextPtr aenc_;
  AVStream* vstream_ = nullptr;
  AVStream* astream_ = nullptr;
  PacketPtr video_packet_;
  PacketPtr audio_packet_;
  std::mutex mux_mutex_;  // the muxer is shared by the two encoder threads

  // Producer side: one frame commit at a time converts with the pool's threads.
  std::mutex commit_mutex_;
  VideoSlots slots_;
  raster::ThreadPool convert_threads_;
  RgbaToYuv converter_;
  YuvFramePool yuv_frames_;

  EncoderInbox<YuvFrame, AudioBlock> inbox_;

  // Video encoder thread state.
  FramePtr last_frame_;
  std::int64_t next_video_pts_ = 0;
  // Audio encoder thread state; the video thread takes it over for the end once that thread is joined.
  std::vector<std::vector<float>> audio_fifo_;  // planar, one vector per channel
  std::int64_t audio_samples_in_ = 0;           // sample frames placed on the timeline
  std::int64_t audio_pts_ = 0;                  // sample frames sent to the encoder
  std::int64_t audio_tolerance_ = 0;
  std::int64_t audio_hold_ = 0;     // sample frames kept back from the encoder until the end
  std::int64_t audio_fade_ = 0;     // sample frames of the closing fade

  std::atomic<bool> accepting_{true};
  std::atomic<bool> failed_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<bool> finish_requested_{false};
  std::atomic<bool> temp_gone_{false};  // published or removed
  std::mutex failure_mutex_;
  std::string failure_;
  std::once_flag finish_once_;
  JobRef<std::string> job_ = make_job<std::string>();
  std::atomic<std::int64_t> frames_encoded_{0};
  std::atomic<std::int64_t> frames_dropped_{0};

  std::thread audio_encoder_;  // joined by the video encoder's thread before it finishes the file
  std::thread encoder_;
};

FfmpegMp4Recorder::FfmpegMp4Recorder(const RecorderSettings& settings)
    : settings_(settings),
      rate_(rate_from_double(settings.frame_rate)),
      slots_(rate_),
      convert_threads_(conversion_threads_for(settings.conversion_threads)),
      converter_(settings.width, settings.height, &convert_threads_),
      yuv_frames_(settings.width, settings.height),
      inbox_(kYuvQueueFrames,
             static_cast<std::size_t>(kAudioQueueSeconds * std::max(settings.sample_rate, 1) *
                                      std::max(settings.channel_count, 1))) {
  quiet_ffmpeg_log();
  if (const std::string problem = settings_error(settings_); !problem.empty())
    throw RecorderError("recorder settings: " + problem);
  files_ = reserve_output_files(settings_.output_path);
  // "file:" keeps a name containing ':' from being read as another protocol.
  url_ = "file:" + files_.temp;
  try {
    open_file();
  } catch (...) {
    release_ffmpeg();
    discard_temp(files_);
    release_lock(files_);
    throw;
  }
  try {
    if (has_audio()) audio_encoder_ = std::thread([this] { audio_loop(); });
    encoder_ = std::thread([this] { encode_loop(); });
  } catch (const std::system_error& e) {
    inbox_.abort();
    if (audio_encoder_.joinable()) audio_encoder_.join();
    release_ffmpeg();
    discard_temp(files_);
    release_lock(files_);
    throw RecorderError(std::string("cannot start the recorder's threads: ") + e.what());
  }
}

FfmpegMp4Recorder::~FfmpegMp4Recorder() {
  // Once finishing has begun it runs to its end (the job's owner expects a file); before, the
  // recording is abandoned.
  if (!finish_requested_) {
    aborted_ = true;
    accepting_ = false;
    inbox_.abort();
  }
  if (encoder_.joinable()) encoder_.join();
  if (audio_encoder_.joinable()) audio_encoder_.join();  // when the video thread never ran
  job_->fail("recording interrupted before it was finished; '" + files_.target + "' was not written");
  release_ffmpeg();
  if (!temp_gone_) discard_temp(files_);
  release_lock(files_);
}

void FfmpegMp4Recorder::open_file() {
  AVFormatContext* mux = nullptr;
  int rc = avformat_alloc_output_context2(&mux, nullptr, "mp4", url_.c_str());
  mux_.reset(mux);
  if (rc < 0 || !mux_) throw RecorderError("cannot set up an MP4 file: " + av_error_text(rc));
  const bool global_header = (mux_->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  venc_ = open_video_encoder(settings_, rate_, global_header);
  vstream_ = avformat_new_stream(mux_.get(), nullptr);
  if (!vstream_) throw RecorderError("out of memory adding the video track");
  vstream_->time_base = venc_->time_base;
  vstream_->avg_frame_rate = venc_->framerate;
  vstream_->r_frame_rate = venc_->framerate;
  rc = avcodec_parameters_from_context(vstream_->codecpar, venc_.get());
  if (rc < 0) throw RecorderError("cannot describe the video track: " + av_error_text(rc));

  if (settings_.sample_rate > 0 && settings_.channel_count > 0) {
    aenc_ = open_audio_encoder(settings_, global_header);
    astream_ = avformat_new_stream(mux_.get(), nullptr);
    if (!astream_) throw RecorderError("out of memory adding the audio track");
    astream_->time_base = aenc_->time_base;
    rc = avcodec_parameters_from_context(astream_->codecpar, aenc_.get());
    if (rc < 0) throw RecorderError("cannot describe the audio track: " + av_error_text(rc));
    audio_fifo_.assign(static_cast<std::size_t>(settings_.channel_count), {});
    // A block starting within one video frame of where the audio stands is taken as contiguous.
    audio_tolerance_ = (static_cast<std::int64_t>(settings_.sample_rate) * rate_.den + rate_.num - 1) / rate_.num;
    // The closing fade and the cut at the video's end act on the last samples, so those wait in
    // the queue until the end is known; half a second more covers a live clock's overrun.
    audio_fade_ = std::llround(settings_.audio_fade_out_seconds * settings_.sample_rate);
    audio_hold_ = audio_fade_ + (settings_.audio_ends_with_video ? settings_.sample_rate / 2 : 0);
  }

  rc = avio_open(&mux_->pb, url_.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) throw RecorderError(write_error(rc));
  ffmpeg::Dictionary options;
  // The index (moov) goes to the front so the file plays while it is still being downloaded.
  av_dict_set(options.get(), "movflags", "+faststart", 0);
  rc = avformat_write_header(mux_.get(), options.get());
  if (rc < 0) throw RecorderError(write_error(rc));
  video_packet_.reset(av_packet_alloc());
  audio_packet_.reset(av_packet_alloc());
  if (!video_packet_ || !audio_packet_) throw RecorderError("out of memory setting up the recorder");
}

// Closes the file with the muxer, so that the temporary file can be discarded after.
void FfmpegMp4Recorder::release_ffmpeg() {
  venc_.reset();
  aenc_.reset();
  mux_.reset();
  last_frame_.reset();
  video_packet_.reset();
  audio_packet_.reset();
}

std::string FfmpegMp4Recorder::write_error(int code) const {
  return "cannot write recording '" + files_.target + "' (temporary file '" + files_.temp +
         "'): " + av_error_text(code);
}

void FfmpegMp4Recorder::record_failure(const std::string& message) {
  std::lock_guard lock(failure_mutex_);
  if (failure_.empty()) failure_ = message;
  failed_ = true;
  accepting_ = false;
}

bool FfmpegMp4Recorder::commit_frame(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride,
                                     std::int64_t timestamp_ns, bool wait_if_busy) {
  if (!rgba || width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide ||
      std::abs(stride) < static_cast<std::ptrdiff_t>(width) * 4) {
    frames_dropped_++;
    return false;
  }
  std::lock_guard lock(commit_mutex_);
  const std::int64_t slot = accepting_ ? slots_.claim(timestamp_ns) : -1;
  // Room is secured before converting, so a frame that would be dropped costs no conversion. Only
  // commits (one at a time) add video, so the room is still there after.
  if (slot < 0 || !inbox_.await_video_room(wait_if_busy) || !accepting_) {
    frames_dropped_++;
    return false;
  }
  YuvFrame frame;
  try {
    frame.frame = yuv_frames_.take();
    const std::int64_t cpu = thread_cpu_ns(), helpers = convert_threads_.helpers_cpu_ns();
    converter_.convert(rgba, width, height, stride, frame.frame.get());
    add_convert_time(thread_cpu_ns() - cpu, convert_threads_.helpers_cpu_ns() - helpers);
  } catch (const std::exception& e) {  // out of memory included: the recording fails, the process goes on
    record_failure(e.what());
    frames_dropped_++;
    return false;
  }
  frame.slot = slot;
  if (!inbox_.push_video(frame)) {
    frames_dropped_++;
    return false;
  }
  slots_.commit(slot);
  return true;
}

bool FfmpegMp4Recorder::commit_samples(std::span<const float> interleaved, std::int64_t timestamp_ns,
                                       bool wait_if_busy) {
  if (!has_audio() || !accepting_) return false;
  const auto channels = static_cast<std::size_t>(settings_.channel_count);
  if (interleaved.empty() || interleaved.size() % channels != 0) return false;
  AudioBlock block{std::vector<float>(interleaved.begin(), interleaved.end()), timestamp_ns};
  return inbox_.push_audio(block, interleaved.size(), wait_if_busy);
}

JobRef<std::string> FfmpegMp4Recorder::finish_writing() {
  std::call_once(finish_once_, [&] {
    finish_requested_ = true;
    accepting_ = false;
    // Wait out a commit in progress so that it lands before the end marker.
    std::lock_guard lock(commit_mutex_);
    inbox_.end_video();
    inbox_.end_audio();
  });
  return job_;
}

using Pop = EncoderInbox<YuvFrame, AudioBlock>::Pop;

void FfmpegMp4Recorder::encode_loop() {
  YuvFrame item;
  for (;;) {
    const Pop got = inbox_.pop_video(item);
    if (got == Pop::aborted) {  // the destructor cleans up
      stop_audio_thread();
      return;
    }
    if (got == Pop::ended) break;
    if (failed_) continue;  // keep draining so producers never wait on a dead encoder
    try {
      const std::int64_t t0 = thread_cpu_ns();
      encode_video(item);
      add_video_encode_time(thread_cpu_ns() - t0);
    } catch (const std::exception& e) {
      record_failure(e.what());
    }
    item = YuvFrame{};
  }
  // The sound's end is cut to the video's end, so it is settled here, after the last frame.
  stop_audio_thread();
  if (!failed_) {
    try {
      finalize();
    } catch (const std::exception& e) {
      record_failure(e.what());
    }
  }
  if (failed_) {
    std::string message;
    {
      std::lock_guard lock(failure_mutex_);
      message = failure_;
    }
    if (mux_ && mux_->pb) avio_closep(&mux_->pb);
    discard_temp(files_);
    temp_gone_ = true;
    job_->fail(message);
  }
}

void FfmpegMp4Recorder::audio_loop() {
  AudioBlock block;
  for (;;) {
    const Pop got = inbox_.pop_audio(block);
    if (got != Pop::item) return;
    if (failed_) continue;
    try {
      const std::int64_t t0 = thread_cpu_ns();
      encode_audio(block);
      add_audio_encode_time(thread_cpu_ns() - t0);
    } catch (const std::exception& e) {
      record_failure(e.what());
    }
  }
}

void FfmpegMp4Recorder::stop_audio_thread() {
  if (audio_encoder_.joinable()) audio_encoder_.join();
}

void FfmpegMp4Recorder::encode_video(YuvFrame& item) {
  // A gap before this frame repeats the previous one (the very first frame covers the start).
  AVFrame* filler = last_frame_ ? last_frame_.get() : item.frame.get();
  while (next_video_pts_ < item.slot && !aborted_) send_video(filler, next_video_pts_);
  send_video(item.frame.get(), item.slot);
  last_frame_ = std::move(item.frame);
}

void FfmpegMp4Recorder::send_video(AVFrame* frame, std::int64_t pts) {
  frame->pts = pts;
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  const int rc = avcodec_send_frame(venc_.get(), frame);
  if (rc < 0) throw RecorderError("H.264 encoding failed: " + av_error_text(rc));
  next_video_pts_ = pts + 1;
  frames_encoded_++;
  drain(venc_.get(), vstream_, video_packet_.get());
}

void FfmpegMp4Recorder::encode_audio(const AudioBlock& block) {
  const auto channels = static_cast<std::size_t>(settings_.channel_count);
  add_silence(silence_before_block(block.timestamp_ns, audio_samples_in_, settings_.sample_rate, audio_tolerance_));
  const std::size_t frames = block.samples.size() / channels;
  for (std::size_t c = 0; c < channels; ++c) {
    auto& plane = audio_fifo_[c];
    const std::size_t base = plane.size();
    plane.resize(base + frames);
    for (std::size_t i = 0; i < frames; ++i) plane[base + i] = block.samples[i * channels + c];
  }
  audio_samples_in_ += static_cast<std::int64_t>(frames);
  flush_audio(audio_hold_);
}

// Silence goes in encoder-frame pieces so a long gap never needs a long buffer.
void FfmpegMp4Recorder::add_silence(std::int64_t frames) {
  const std::int64_t piece = aenc_->frame_size > 0 ? aenc_->frame_size : 1024;
  while (frames > 0 && !aborted_) {
    const std::int64_t n = std::min(frames, piece);
    for (auto& plane : audio_fifo_) plane.insert(plane.end(), static_cast<std::size_t>(n), 0.0f);
    frames -= n;
    audio_samples_in_ += n;
    flush_audio(audio_hold_);
  }
}

// Sends whole encoder frames while more than `keep` sample frames would stay queued.
void FfmpegMp4Recorder::flush_audio(std::int64_t keep) {
  const std::int64_t frame_size = aenc_->frame_size > 0 ? aenc_->frame_size : 1024;
  while (static_cast<std::int64_t>(audio_fifo_[0].size()) >= frame_size + keep) send_audio(static_cast<int>(frame_size));
}

// The end of the sound: cut or padded to the video's end where asked, the fade over its last
// samples, then everything still queued.
void FfmpegMp4Recorder::end_audio() {
  if (settings_.audio_ends_with_video && next_video_pts_ > 0) {
    const __int128 wanted = (static_cast<__int128>(next_video_pts_) * settings_.sample_rate * rate_.den + rate_.num / 2) / rate_.num;
    const auto target = static_cast<std::int64_t>(wanted);
    if (target > audio_samples_in_) {
      add_silence(target - audio_samples_in_);
    } else {
      const auto cut = static_cast<std::size_t>(std::min<std::int64_t>(audio_samples_in_ - target,
                                                                       static_cast<std::int64_t>(audio_fifo_[0].size())));
      for (auto& plane : audio_fifo_) plane.resize(plane.size() - cut);
      audio_samples_in_ -= static_cast<std::int64_t>(cut);
    }
  }
  const std::size_t queued = audio_fifo_[0].size();
  const auto fade = static_cast<std::size_t>(std::min<std::int64_t>(audio_fade_, static_cast<std::int64_t>(queued)));
  for (auto& plane : audio_fifo_) {
    for (std::size_t i = 0; i < fade; ++i) {
      // A raised-cosine ramp: no corner where it begins, silence at the very last sample.
      const double x = static_cast<double>(i + 1) / static_cast<double>(fade);
      plane[queued - fade + i] *= static_cast<float>(0.5 * (1.0 + std::cos(M_PI * x)));
    }
  }
  flush_audio(0);
  if (!audio_fifo_[0].empty()) send_audio(static_cast<int>(audio_fifo_[0].size()));
}

void FfmpegMp4Recorder::send_audio(int samples) {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw RecorderError("out of memory encoding audio");
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->nb_samples = samples;
  frame->sample_rate = settings_.sample_rate;
  if (av_channel_layout_copy(&frame->ch_layout, &aenc_->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
    throw RecorderError("out of memory encoding audio");
  for (std::size_t c = 0; c < audio_fifo_.size(); ++c) {
    auto& plane = audio_fifo_[c];
    std::memcpy(frame->data[c], plane.data(), sizeof(float) * static_cast<std::size_t>(samples));
    plane.erase(plane.begin(), plane.begin() + samples);
  }
  frame->pts = audio_pts_;
  audio_pts_ += samples;
  const int rc = avcodec_send_frame(aenc_.get(), frame.get());
  if (rc < 0) throw RecorderError("AAC encoding failed: " + av_error_text(rc));
  drain(aenc_.get(), astream_, audio_packet_.get());
}

void FfmpegMp4Recorder::drain(AVCodecContext* ctx, AVStream* stream, AVPacket* packet) {
  for (;;) {
    int rc = avcodec_receive_packet(ctx, packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    if (rc < 0) throw RecorderError("encoding failed: " + av_error_text(rc));
    if (stream == vstream_) note_video_packet();
    av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
    packet->stream_index = stream->index;
    std::lock_guard lock(mux_mutex_);
    rc = av_interleaved_write_frame(mux_.get(), packet);
    if (rc < 0) throw RecorderError(write_error(rc));
  }
}

void FfmpegMp4Recorder::finalize() {
  if (has_audio()) {
    end_audio();
    if (const int rc = avcodec_send_frame(aenc_.get(), nullptr); rc < 0)
      throw RecorderError("AAC encoding failed: " + av_error_text(rc));
    drain(aenc_.get(), astream_, audio_packet_.get());
  }
  if (const int rc = avcodec_send_frame(venc_.get(), nullptr); rc < 0)
    throw RecorderError("H.264 encoding failed: " + av_error_text(rc));
  drain(venc_.get(), vstream_, video_packet_.get());
  if (aborted_) return;
  // Writing the trailer moves the index to the front: the file is complete only after it.
  std::lock_guard lock(mux_mutex_);
  int rc = av_write_trailer(mux_.get());
  if (rc < 0) throw RecorderError(write_error(rc));
  rc = avio_closep(&mux_->pb);
  if (rc < 0) throw RecorderError(write_error(rc));
  if (aborted_) return;
  if (const std::string problem = publish_output(files_); !problem.empty()) throw RecorderError(problem);
  temp_gone_ = true;
  job_->complete(files_.target);
}

}  // namespace

std::shared_ptr<Mp4Recorder> create_mp4_recorder(const RecorderSettings& settings) {
  return std::make_shared<FfmpegMp4Recorder>(settings);
}

}  // namespace kestrava::recorder
