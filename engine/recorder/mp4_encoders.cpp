/*
 * Opens the H.264 and AAC encoders and works out the limits and thread counts they run with. For
 * video, size, rate and bit rate give a level, the level caps the peak rate, and both are set
 * before avcodec_open2 reads them. Thread counts come from the request, then from process-wide
 * defaults held in atomics, then from the machine. A failed opening throws RecorderError, and the
 * owning pointer frees the half-built context.
 */
#include "engine/recorder/mp4_encoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "engine/ffmpeg/av_error.h"
#include "engine/raster/thread_pool.h"

namespace kestrava::recorder {

using ffmpeg::av_error_text;

namespace {

struct Level {
  int idc;           // level * 10
  long max_mbps;     // macroblocks per second
  long max_fs;       // macroblocks per frame
  long max_br_kbps;  // Main profile bit rate
};

// Rows must stay in rising order: h264_level_for returns the first that fits, which is then the
// lowest.
constexpr Level kLevels[] = {
    {10, 1485, 99, 64},          {11, 3000, 396, 192},        {12, 6000, 396, 384},
    {13, 11880, 396, 768},       {20, 11880, 396, 2000},      {21, 19800, 792, 4000},
    {22, 20250, 1620, 4000},     {30, 40500, 1620, 10000},    {31, 108000, 3600, 14000},
    {32, 216000, 5120, 20000},   {40, 245760, 8192, 20000},   {41, 245760, 8192, 50000},
    {42, 522240, 8704, 50000},   {50, 589824, 22080, 135000}, {51, 983040, 36864, 240000},
    {52, 2073600, 36864, 240000},
};

// Null for a level outside the table, including the 0 that h264_level_for returns when nothing
// fits.
const Level* find_level(int idc) {
  for (const Level& l : kLevels)
    if (l.idc == idc) return &l;
  return nullptr;
}

// Sets an option private to the codec, which has no field in AVCodecContext. A refusal throws, so
// a recording never runs with a setting silently ignored.
void set_option(AVCodecContext* ctx, const char* key, const char* value) {
  const int rc = av_opt_set(ctx->priv_data, key, value, 0);
  if (rc < 0)
    throw RecorderError(std::string("H.264 encoder rejects ") + key + "=" + value + ": " + av_error_text(rc));
}

}  // namespace

// Sizes count in 16 x 16 macroblocks, rounded up. 720x1280 at 30 fps and 6 Mbit/s is 45 x 80 =
// 3600 blocks, 108000 a second, which just fits level 31; at 31 fps it is 111600 and moves to 32.
int h264_level_for(int width, int height, Rate rate, int bit_rate) {
  const long mbs_w = (width + 15) / 16;
  const long mbs_h = (height + 15) / 16;
  const long fs = mbs_w * mbs_h;
  const double mbps = static_cast<double>(fs) * static_cast<double>(rate.num) / static_cast<double>(rate.den);
  for (const Level& l : kLevels) {
    // Bounds each side as well as the area, which stops very long, thin pictures: at level 31 a
    // side may be at most sqrt(8 * 3600), about 169 macroblocks. The 1e-6 below absorbs rounding
    // in the division when a rate sits right on the limit.
    const double side = std::sqrt(8.0 * static_cast<double>(l.max_fs));
    if (fs <= l.max_fs && mbps <= static_cast<double>(l.max_mbps) + 1e-6 && mbs_w <= side && mbs_h <= side &&
        bit_rate <= l.max_br_kbps * 1000)
      return l.idc;
  }
  return 0;
}

// At level 31, 6 Mbit/s gives a peak of 12 Mbit/s, while 10 Mbit/s is held to the level's 14.
// Without a known level only the last cap applies, which keeps the result within an int.
int h264_max_rate_for(int level, int bit_rate) {
  long peak = 2L * bit_rate;
  if (const Level* l = find_level(level)) peak = std::min(peak, l->max_br_kbps * 1000);
  return static_cast<int>(std::min<long>(peak, 2'000'000'000L));
}

namespace {
// Zero means no choice has been made; the setters turn negative counts into zero, which brings
// back the automatic choice.
std::atomic<int> default_encoder_threads{0};
std::atomic<int> default_conversion_threads{0};
}

void set_encoder_threads(int threads) { default_encoder_threads = std::max(threads, 0); }
void set_conversion_threads(int threads) { default_conversion_threads = std::max(threads, 0); }

int encoder_threads_for(int requested) {
  if (requested > 0) return requested;
  if (const int chosen = default_encoder_threads.load(); chosen > 0) return chosen;
  return std::clamp(raster::usable_core_count(), 1, 8);
}

// An encoder count set for the whole process also applies here when no conversion count was
// chosen, so set_encoder_threads(2) alone holds both to two. A count passed in the encoder's own
// settings does not carry over.
int conversion_threads_for(int requested) {
  if (requested > 0) return std::min(requested, 64);
  if (const int chosen = default_conversion_threads.load(); chosen > 0) return std::min(chosen, 64);
  if (const int chosen = default_encoder_threads.load(); chosen > 0) return std::min(chosen, 64);
  return raster::default_thread_count();
}

ffmpeg::CodecContextPtr open_video_encoder(const RecorderSettings& s, Rate rate, bool global_header) {
  ffmpeg::limit_allocations();  // the same limit whether or not a song was opened first
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) throw RecorderError("FFmpeg has no libx264 encoder on this machine");
  ffmpeg::CodecContextPtr owned(avcodec_alloc_context3(codec));
  if (!owned) throw RecorderError("out of memory opening the H.264 encoder");
  AVCodecContext* ctx = owned.get();
  ctx->width = s.width;
  ctx->height = s.height;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  // The inverse of the frame rate, so one tick is one frame and a frame's slot number serves
  // directly as its pts.
  ctx->time_base = AVRational{static_cast<int>(rate.den), static_cast<int>(rate.num)};
  ctx->framerate = AVRational{static_cast<int>(rate.num), static_cast<int>(rate.den)};
  ctx->sample_aspect_ratio = AVRational{1, 1};
  ctx->bit_rate = s.video_bit_rate;
  // Frames between key frames, clamped while a float: a long interval saturates at the largest group.
  const double gop = std::round(s.key_frame_interval * static_cast<double>(rate.num) / static_cast<double>(rate.den));
  // Written as !(gop > 1) so that a NaN also ends up as 1. Two seconds at 30000/1001 is 59.94,
  // rounded to 60; an interval of 0 makes every frame a key frame.
  ctx->gop_size = !(gop > 1) ? 1 : gop >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(gop);
  // These four only label the stream and convert nothing: the frames sent in must already be
  // BT.709 in limited range.
  ctx->color_primaries = AVCOL_PRI_BT709;
  ctx->color_trc = AVCOL_TRC_BT709;
  ctx->colorspace = AVCOL_SPC_BT709;
  ctx->color_range = AVCOL_RANGE_MPEG;
  ctx->thread_count = encoder_threads_for(s.encoder_threads);
  ctx->thread_type = FF_THREAD_FRAME;
  if (global_header) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  set_option(ctx, "preset", kX264Preset);
  set_option(ctx, "profile", "main");
  set_option(ctx, "rc-lookahead", std::to_string(kX264Lookahead).c_str());
  const int level = h264_level_for(s.width, s.height, rate, s.video_bit_rate);
  // With no fitting level the option stays unset and x264 chooses one itself. Otherwise 31 is
  // passed as "3.1".
  if (level > 0) {
    const std::string text = std::to_string(level / 10) + "." + std::to_string(level % 10);
    set_option(ctx, "level", text.c_str());
  }
  ctx->rc_max_rate = h264_max_rate_for(level, s.video_bit_rate);
  // One second of video at the peak rate.
  ctx->rc_buffer_size = static_cast<int>(ctx->rc_max_rate);

  const int rc = avcodec_open2(ctx, codec, nullptr);
  if (rc < 0) throw RecorderError("cannot open the H.264 encoder: " + av_error_text(rc));
  return owned;
}

// Stereo gets 128 kbit/s; eight channels would need 512 and are held to 320. A count below one is
// treated as mono.
int aac_bit_rate_for(int channels) { return std::min(64'000 * std::max(1, channels), 320'000); }

ffmpeg::CodecContextPtr open_audio_encoder(const RecorderSettings& s, bool global_header) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) throw RecorderError("FFmpeg has no AAC encoder on this machine");
  // The list ends with a zero. An encoder that publishes none skips this check and leaves the
  // verdict to avcodec_open2.
  if (codec->supported_samplerates) {
    bool supported = false;
    for (const int* r = codec->supported_samplerates; *r; ++r) supported |= (*r == s.sample_rate);
    if (!supported)
      throw RecorderError("AAC cannot record at " + std::to_string(s.sample_rate) +
                          " Hz (use 8000 to 96000, e.g. 44100 or 48000)");
  }
  ffmpeg::CodecContextPtr owned(avcodec_alloc_context3(codec));
  if (!owned) throw RecorderError("out of memory opening the AAC encoder");
  AVCodecContext* ctx = owned.get();
  // Planar floats, one plane per channel, so callers must split interleaved samples before sending
  // them.
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx->sample_rate = s.sample_rate;
  av_channel_layout_default(&ctx->ch_layout, s.channel_count);
  // One tick per sample frame, so an audio pts is a running count of the samples sent.
  ctx->time_base = AVRational{1, s.sample_rate};
  ctx->bit_rate = aac_bit_rate_for(s.channel_count);
  ctx->profile = FF_PROFILE_AAC_LOW;
  if (global_header) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int rc = avcodec_open2(ctx, codec, nullptr);
  if (rc < 0)
    throw RecorderError("cannot open the AAC encoder for " + std::to_string(s.channel_count) +
                        " channels at " + std::to_string(s.sample_rate) + " Hz: " + av_error_text(rc));
  return owned;
}

}  // namespace kestrava::recorder
