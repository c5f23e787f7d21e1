#pragma once
// Opening the H.264 (libx264) and AAC-LC (FFmpeg's own) encoders for an MP4 recording.
#include <string>

#include "engine/ffmpeg/av_handles.h"
#include "engine/recorder/timeline.h"
#include "platform/recorder.h"

namespace kestrava::recorder {

// H.264 level (times ten: 31 for 3.1) that fits the size, rate and bit rate; 0 when none does.
int h264_level_for(int width, int height, Rate rate, int bit_rate);
// Peak rate the decoder buffer model allows: twice the average, within the level's limit.
int h264_max_rate_for(int level, int bit_rate);
// x264 threads: one per core this process may run on (its CPU affinity), at most eight (more threads cost quality and memory for little speed
// at this size; on a two-core phone or CI machine it is two).
int encoder_threads_for(int requested);
// Threads converting each frame (the committing one included): the request, else what
// set_encoder_threads chose, else the render pool's default.
int conversion_threads_for(int requested);
// The speed preset: the fastest whose quality is still clean at ~6 Mbit/s for 720x1280.
inline constexpr const char* kX264Preset = "veryfast";
// Frames x264 looks ahead for its rate control: half the preset's ten. Each frame held costs ~3 MB
// at 720x1280; over the sample themes' exports the quality is the same (SSIM and PSNR within
// 0.0001 of ten frames').
inline constexpr int kX264Lookahead = 5;

// Throws RecorderError. `global_header`: the container wants parameter sets out of band (MP4).
ffmpeg::CodecContextPtr open_video_encoder(const RecorderSettings& settings, Rate rate, bool global_header);
ffmpeg::CodecContextPtr open_audio_encoder(const RecorderSettings& settings, bool global_header);
// Bits per second for the AAC track: 64 kbit/s per channel, at most 320 kbit/s.
int aac_bit_rate_for(int channels);

}  // namespace kestrava::recorder
