// Reading a finished video back: whether a file at an output is one of ours, whole.
#include <sys/stat.h>

#include <cmath>

#include "engine/ffmpeg/av_error.h"
#include "engine/ffmpeg/av_handles.h"
#include "platform/recorder.h"

namespace kestrava::recorder {

// Opens the file with FFmpeg's MP4 demuxer, picks the first H.264 and first AAC track, then reads
// every packet to the end without decoding any. The first check that fails returns with its reason
// in `problem`; `complete` is set only after the last one passes.
RecordingCheck check_recording(const std::string& path) {
  RecordingCheck check;
  // Returns a copy of `check`, so a late refusal still carries the length and frame count measured
  // by then.
  auto refuse = [&](std::string why) {
    check.problem = std::move(why);
    return check;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refuse("no such file");
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  AVFormatContext* raw = nullptr;
  if (const int e = avformat_open_input(&raw, path.c_str(), av_find_input_format("mp4"), nullptr); e < 0)
    return refuse("not an MP4 (" + ffmpeg::av_error_text(e) + ")");
  ffmpeg::InputFormatPtr format(raw);
  if (const int e = avformat_find_stream_info(format.get(), nullptr); e < 0)
    return refuse("its tracks cannot be read (" + ffmpeg::av_error_text(e) + ")");
  int video = -1, audio = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* p = format->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO && p->codec_id == AV_CODEC_ID_H264 && video < 0) video = static_cast<int>(i);
    if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->codec_id == AV_CODEC_ID_AAC && audio < 0) audio = static_cast<int>(i);
  }
  if (video < 0 || audio < 0) return refuse("it has no H.264 video and AAC audio tracks");
  // An unknown duration is AV_NOPTS_VALUE, a negative number, so it is refused here too.
  if (format->duration <= 0) return refuse("it states no length");
  check.seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  if (!(check.seconds <= 7200)) return refuse("it claims to last more than 2 hours");
  const AVStream* v = format->streams[video];
  ffmpeg::PacketPtr packet(av_packet_alloc());
  std::int64_t video_end = 0;
  // The unref sits in the loop's step so that `continue` also releases the packet before the next
  // read.
  for (int e; (e = av_read_frame(format.get(), packet.get())) != AVERROR_EOF; av_packet_unref(packet.get())) {
    if (e < 0) return refuse("it breaks off (" + ffmpeg::av_error_text(e) + ")");
    if (packet->stream_index != video) continue;
    ++check.video_frames;
    // Packets come in decode order, so with B-frames a later one may end earlier; the maximum
    // keeps the furthest end.
    if (packet->pts != AV_NOPTS_VALUE) video_end = std::max(video_end, packet->pts + std::max<std::int64_t>(packet->duration, 0));
  }
  // Measured from the track's own start: at a 1/15360 time base, end 153600 and start 512 give
  // 9.967 s, enough for a stated 10 s.
  const double video_seconds = static_cast<double>(video_end) * av_q2d(v->time_base) -
                               (v->start_time != AV_NOPTS_VALUE ? static_cast<double>(v->start_time) * av_q2d(v->time_base) : 0);
  if (check.video_frames == 0) return refuse("its video track holds no frames");
  // The frames reach the stated end, within a frame and a half.
  if (video_seconds + 0.05 < check.seconds) return refuse("its video stops before its stated end");
  check.complete = true;
  return check;
}

}  // namespace kestrava::recorder
