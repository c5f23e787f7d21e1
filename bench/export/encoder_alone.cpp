// The limit of any export: x264 and AAC alone, opened by the recorder's own functions (so with
// exactly its settings), encoding frames already decoded to yuv420p and samples already decoded to
// float, into an MP4 as the recorder writes it. The frames are mapped from a file and handed to x264
// in place, so the feeding thread does no more than the encoders' own work and the muxing.
//
//   bench_encoder_alone FRAMES.yuv FRAME_COUNT SAMPLES.f32 SAMPLE_RATE CHANNELS THREADS OUT.mp4
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/ffmpeg/av_handles.h"
#include "engine/recorder/mp4_encoders.h"

namespace {

using namespace kestrava;

// A whole file mapped read-only for the object's lifetime. Copying is deleted because two owners
// would unmap the same range twice.
struct Mapped {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  explicit Mapped(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw std::runtime_error(std::string("cannot open ") + path);
    size = static_cast<std::size_t>(st.st_size);
    // mmap rejects a length of 0, so an empty file keeps a null pointer, which is not MAP_FAILED
    // and which the destructor skips. The mapping outlives the descriptor closed next.
    void* p = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    ::close(fd);
    if (p == MAP_FAILED) throw std::runtime_error(std::string("cannot map ") + path);
    data = static_cast<const std::uint8_t*>(p);
  }
  ~Mapped() {
    if (data) ::munmap(const_cast<std::uint8_t*>(data), size);
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
};

void check(int rc, const char* what) {
  // FFmpeg reports errors as negative codes; zero and positive results both count as success.
  if (rc < 0) throw std::runtime_error(std::string(what) + " failed (" + std::to_string(rc) + ")");
}

struct Writer {
  AVFormatContext* mux;
  AVPacket* packet;
  void drain(AVCodecContext* ctx, AVStream* stream) {
    for (;;) {
      // EAGAIN means the encoder wants more input before it gives another packet, EOF that it has
      // been flushed and emptied. Both end the drain normally; other negative codes throw.
      const int rc = avcodec_receive_packet(ctx, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      check(rc, "encoding");
      // Writing the header may replace a stream's time base with one the muxer prefers, so it is
      // read here for each packet. The interleaved write takes over the packet's data and leaves
      // it blank, which lets both encoders share one packet.
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      check(av_interleaved_write_frame(mux, packet), "writing");
    }
  }
};

int run(char** argv) {
  const Mapped frames(argv[1]);
  const long frame_count = std::atol(argv[2]);
  const Mapped samples(argv[3]);
  recorder::RecorderSettings s;
  s.sample_rate = std::atoi(argv[4]);
  s.channel_count = std::atoi(argv[5]);
  s.encoder_threads = std::atoi(argv[6]);
  const char* out = argv[7];
  const std::size_t luma = static_cast<std::size_t>(s.width) * s.height, chroma = luma / 4;
  // A yuv420p frame is a full luma plane and two quarter-size chroma planes: at 720 x 1280, 921600
  // + 2 * 230400 = 1382400 bytes. The count is tested for being positive first, as a negative one
  // would turn huge in the unsigned product; text that atol cannot read gives 0 and is refused
  // too.
  if (frame_count <= 0 || frames.size < luma * 3 / 2 * static_cast<std::size_t>(frame_count))
    throw std::runtime_error("the frame file holds fewer frames than asked for");

  AVFormatContext* raw_mux = nullptr;
  check(avformat_alloc_output_context2(&raw_mux, nullptr, "mp4", out), "opening the MP4");
  // From here the handle owns the context, so a later throw releases it.
  ffmpeg::OutputFormatPtr mux(raw_mux);
  // Has to be known before the encoders open: it tells them to put their codec headers in
  // extradata, which avcodec_parameters_from_context then copies to the streams for the MP4's
  // header.
  const bool global_header = (mux->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  const recorder::Rate rate{30, 1};
  ffmpeg::CodecContextPtr venc = recorder::open_video_encoder(s, rate, global_header);
  AVStream* vstream = avformat_new_stream(mux.get(), nullptr);
  vstream->time_base = venc->time_base;
  vstream->avg_frame_rate = vstream->r_frame_rate = venc->framerate;
  check(avcodec_parameters_from_context(vstream->codecpar, venc.get()), "describing the video");
  ffmpeg::CodecContextPtr aenc = recorder::open_audio_encoder(s, global_header);
  AVStream* astream = avformat_new_stream(mux.get(), nullptr);
  astream->time_base = aenc->time_base;
  check(avcodec_parameters_from_context(astream->codecpar, aenc.get()), "describing the audio");
  check(avio_open(&mux->pb, out, AVIO_FLAG_WRITE), "opening the output");
  ffmpeg::Dictionary options;
  av_dict_set(options.get(), "movflags", "+faststart", 0);
  // Both streams must be described and the output open by now, since the header is built from
  // them.
  check(avformat_write_header(mux.get(), options.get()), "writing the header");
  ffmpeg::PacketPtr packet(av_packet_alloc());
  Writer writer{mux.get(), packet.get()};

  const auto* pcm = reinterpret_cast<const float*>(samples.data);
  // The samples are interleaved, so one sample frame is a float per channel: 8 bytes in stereo.
  const std::int64_t sample_frames = static_cast<std::int64_t>(samples.size / sizeof(float)) / s.channel_count;
  const int piece = aenc->frame_size > 0 ? aenc->frame_size : 1024;
  std::int64_t audio_pts = 0;
  // Sends whole pieces until the audio reaches `end`, so it may run past it by less than one
  // piece; only the song's last piece can be shorter. At 44100 Hz with pieces of 1024, the first
  // video frame asks for 1470 and gets 2048, and the second asks for 2940 and gets 3072.
  auto send_audio_until = [&](std::int64_t end) {
    while (audio_pts < std::min(end, sample_frames)) {
      const int n = static_cast<int>(std::min<std::int64_t>(piece, sample_frames - audio_pts));
      ffmpeg::FramePtr frame(av_frame_alloc());
      frame->format = AV_SAMPLE_FMT_FLTP;
      frame->nb_samples = n;
      frame->sample_rate = s.sample_rate;
      check(av_channel_layout_copy(&frame->ch_layout, &aenc->ch_layout), "audio layout");
      check(av_frame_get_buffer(frame.get(), 0), "audio buffer");
      for (int c = 0; c < s.channel_count; ++c) {
        auto* plane = reinterpret_cast<float*>(frame->data[c]);
        // FLTP wants a separate plane per channel, so every channel_count-th float is picked out,
        // starting at c.
        for (int i = 0; i < n; ++i) plane[i] = pcm[(audio_pts + i) * s.channel_count + c];
      }
      frame->pts = audio_pts;
      audio_pts += n;
      check(avcodec_send_frame(aenc.get(), frame.get()), "AAC encoding");
      writer.drain(aenc.get(), astream);
    }
  };

  // This frame owns no pixel buffer: its plane pointers are moved along the mapping for each
  // picture, and freeing it leaves the mapping alone. The line sizes equal the plane widths
  // because the raw file has no padding between rows.
  ffmpeg::FramePtr picture(av_frame_alloc());
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = s.width;
  picture->height = s.height;
  picture->linesize[0] = s.width;
  picture->linesize[1] = picture->linesize[2] = s.width / 2;
  for (long i = 0; i < frame_count; ++i) {
    // x264 copies its input into its own frames, so pointing into the mapping is enough.
    auto* base = const_cast<std::uint8_t*>(frames.data) + static_cast<std::size_t>(i) * (luma + 2 * chroma);
    picture->data[0] = base;
    picture->data[1] = base + luma;
    picture->data[2] = base + luma + chroma;
    picture->pts = i;
    check(avcodec_send_frame(venc.get(), picture.get()), "H.264 encoding");
    writer.drain(venc.get(), vstream);
    // Audio follows the video to the end of each frame, so the muxer, which orders packets by
    // time, need not hold back a long run of one stream while it waits for the other.
    send_audio_until((i + 1) * s.sample_rate / 30);
  }
  // A null frame ends the input and makes the encoder release the pictures it still holds for
  // lookahead and reordering. Any song left beyond the last picture is sent before the audio
  // encoder is flushed the same way.
  check(avcodec_send_frame(venc.get(), nullptr), "H.264 flushing");
  writer.drain(venc.get(), vstream);
  send_audio_until(sample_frames);
  check(avcodec_send_frame(aenc.get(), nullptr), "AAC flushing");
  writer.drain(aenc.get(), astream);
  // Comes after both flushes, as the index covers every packet; with faststart this step also
  // moves the index to the front of the file.
  check(av_write_trailer(mux.get()), "writing the index");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's name and seven arguments; run reads them without counting again. Wrong usage
  // exits with 2, a failed encode with 1.
  if (argc != 8) {
    std::fprintf(stderr, "usage: bench_encoder_alone FRAMES.yuv FRAME_COUNT SAMPLES.f32 SAMPLE_RATE CHANNELS THREADS OUT.mp4\n");
    return 2;
  }
  try {
    return run(argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_encoder_alone: %s\n", e.what());
    return 1;
  }
}
