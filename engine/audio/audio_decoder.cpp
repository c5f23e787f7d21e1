#include "engine/audio/audio_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "engine/files/regular_file.h"

namespace kestrava::audio {

namespace {

std::string av_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Reads from bytes in memory for FFmpeg's custom I/O.
struct MemoryReader {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::int64_t pos = 0;

  static int read(void* opaque, std::uint8_t* buf, int size) {
    auto* r = static_cast<MemoryReader*>(opaque);
    const auto total = static_cast<std::int64_t>(r->bytes->size());
    const std::int64_t n = std::min<std::int64_t>(size, total - r->pos);
    if (n <= 0) return AVERROR_EOF;
    std::memcpy(buf, r->bytes->data() + r->pos, static_cast<std::size_t>(n));
    r->pos += n;
    return static_cast<int>(n);
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* r = static_cast<MemoryReader*>(opaque);
    const auto total = static_cast<std::int64_t>(r->bytes->size());
    if (whence & AVSEEK_SIZE) return total;
    std::int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = r->pos + offset; break;
      case SEEK_END: target = total + offset; break;
      default: return AVERROR(EINVAL);
    }
    if (target < 0 || target > total) return AVERROR(EINVAL);
    r->pos = target;
    return target;
  }
};

}  // namespace

AudioOrigin AudioOrigin::file(std::string path) {
  AudioOrigin o;
  o.path = std::move(path);
  return o;
}

AudioOrigin AudioOrigin::memory(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string label) {
  AudioOrigin o;
  o.bytes = std::move(bytes);
  o.label = std::move(label);
  return o;
}

struct AudioDecoder::Impl {
  AVFormatContext* fmt = nullptr;
  AVIOContext* avio = nullptr;
  MemoryReader reader;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream_index = -1;
  AVRational time_base{1, 1};
  std::int64_t start_pts = 0;
  bool demuxer_done = false;   // no more packets
  bool decoder_drained = false;
  bool resampler_flushed = false;
  // The resampler's input format, to rebuild it when a stream changes format midway.
  int swr_in_rate = 0, swr_in_format = -1;
  AVChannelLayout swr_in_layout{};

  // Converted frames not yet read.
  std::vector<float> pending;
  std::size_t pending_pos = 0;  // in frames
  // After a seek: output frames to drop before delivering, found from the first frame's time.
  bool seek_pending = false;
  int failures_in_a_row = 0;
  std::vector<const std::uint8_t*> offset_planes;
  std::int64_t seek_target = 0;
  std::int64_t next_frame = 0;  // output frame index of the next converted frame

  ~Impl() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
    if (avio) {
      av_freep(&avio->buffer);
      avio_context_free(&avio);
    }
    av_channel_layout_uninit(&swr_in_layout);
  }
};

AudioDecoder::AudioDecoder(const AudioOrigin& origin, OutputFormat format) : origin_(origin), format_(format) {
  open();
}

void AudioDecoder::open() {
  const AudioOrigin& origin = origin_;
  const OutputFormat format = format_;
  impl_ = std::make_unique<Impl>();
  info_ = {};
  const std::string& name = origin.describe();
  auto fail = [&](const std::string& reason) -> void { throw AudioError(name + ": " + reason); };
  if (format.rate <= 0 || format.channels <= 0 || format.channels > 8)
    fail("unsupported output format");
  Impl& d = *impl_;

  if (origin.bytes) {
    if (origin.bytes->empty()) fail("no audio data (empty)");
    d.reader.bytes = origin.bytes;
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) fail("out of memory");
    d.avio = avio_alloc_context(buffer, kBufferSize, 0, &d.reader, &MemoryReader::read, nullptr,
                                &MemoryReader::seek);
    if (!d.avio) {
      av_free(buffer);
      fail("out of memory");
    }
    d.fmt = avformat_alloc_context();
    if (!d.fmt) fail("out of memory");
    d.fmt->pb = d.avio;
    d.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int rc = avformat_open_input(&d.fmt, nullptr, nullptr, nullptr); rc < 0)
      fail("not a readable audio file (" + av_error_text(rc) + ")");
  } else {
    // FFmpeg opens the checked descriptor again by its own path, so it reads the very file checked.
    auto file = files::open_regular_file(origin.path);
    if (!file) fail(file.problem.reason);
    if (file.value->size() == 0) fail("the file is empty");
    if (int rc = avformat_open_input(&d.fmt, file.value->reopen_path().c_str(), nullptr, nullptr); rc < 0)
      fail("not a readable audio file (" + av_error_text(rc) + ")");
  }
  if (int rc = avformat_find_stream_info(d.fmt, nullptr); rc < 0)
    fail("cannot read the stream layout (" + av_error_text(rc) + ")");

  const AVCodec* codec = nullptr;
  d.stream_index = av_find_best_stream(d.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (d.stream_index == AVERROR_STREAM_NOT_FOUND) fail("holds no audio stream");
  if (d.stream_index < 0 || !codec) fail("no decoder for its audio codec");
  AVStream* stream = d.fmt->streams[d.stream_index];
  for (unsigned i = 0; i < d.fmt->nb_streams; ++i)
    if (static_cast<int>(i) != d.stream_index) d.fmt->streams[i]->discard = AVDISCARD_ALL;

  d.codec = avcodec_alloc_context3(codec);
  if (!d.codec) fail("out of memory");
  if (int rc = avcodec_parameters_to_context(d.codec, stream->codecpar); rc < 0)
    fail("bad codec parameters (" + av_error_text(rc) + ")");
  d.codec->thread_count = 1;
  d.codec->pkt_timebase = stream->time_base;
  if (int rc = avcodec_open2(d.codec, codec, nullptr); rc < 0)
    fail("cannot open the " + std::string(codec->name) + " decoder (" + av_error_text(rc) + ")");
  if (d.codec->sample_rate <= 0 || d.codec->ch_layout.nb_channels <= 0)
    fail("the audio stream has no sample rate or channels");

  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.packet || !d.frame) fail("out of memory");
  d.time_base = stream->time_base;
  d.start_pts = first_pts_ ? *first_pts_ : stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

  info_.frequency = d.codec->sample_rate;
  info_.channels = d.codec->ch_layout.nb_channels;
  info_.codec = avcodec_get_name(d.codec->codec_id);
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    info_.length_seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  else if (d.fmt->duration != AV_NOPTS_VALUE && d.fmt->duration > 0)
    info_.length_seconds = static_cast<double>(d.fmt->duration) / AV_TIME_BASE;
}

AudioDecoder::~AudioDecoder() = default;

std::int64_t AudioDecoder::estimated_frames() const {
  return static_cast<std::int64_t>(std::llround(info_.length_seconds * format_.rate));
}

std::size_t AudioDecoder::pending_size() const {
  const auto ch = static_cast<std::size_t>(format_.channels);
  return impl_->pending.size() / ch - impl_->pending_pos;
}

namespace {

bool same_layout(const AVChannelLayout& a, const AVChannelLayout& b) {
  return av_channel_layout_compare(&a, &b) == 0;
}

}  // namespace

// Decodes until some converted frames are pending or the audio ends. False at the end.
bool AudioDecoder::decode_more() {
  Impl& d = *impl_;
  const int out_ch = format_.channels;

  auto convert = [&](const std::uint8_t** in, int in_count) {
    const int cap = swr_get_out_samples(d.swr, in_count);
    if (cap <= 0) return;
    const std::size_t base = d.pending.size();
    d.pending.resize(base + static_cast<std::size_t>(cap) * out_ch);
    auto* out = reinterpret_cast<std::uint8_t*>(d.pending.data() + base);
    int got = swr_convert(d.swr, &out, cap, in, in_count);
    if (got < 0) got = 0;
    d.pending.resize(base + static_cast<std::size_t>(got) * out_ch);
    // Drop what lies before a seek target.
    if (d.next_frame < d.seek_target) {
      const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(got, d.seek_target - d.next_frame));
      d.pending.erase(d.pending.begin() + static_cast<std::ptrdiff_t>(base),
                      d.pending.begin() + static_cast<std::ptrdiff_t>(base + drop * out_ch));
    }
    d.next_frame += got;
  };

  auto ensure_resampler = [&](const AVFrame& f) -> bool {
    AVChannelLayout in_layout{};
    if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f.ch_layout.nb_channels <= 0)
      av_channel_layout_default(&in_layout, f.ch_layout.nb_channels > 0 ? f.ch_layout.nb_channels
                                                                         : d.codec->ch_layout.nb_channels);
    else
      av_channel_layout_copy(&in_layout, &f.ch_layout);
    if (d.swr && d.swr_in_rate == f.sample_rate && d.swr_in_format == f.format &&
        same_layout(d.swr_in_layout, in_layout)) {
      av_channel_layout_uninit(&in_layout);
      return true;
    }
    swr_free(&d.swr);
    AVChannelLayout out_layout{};
    av_channel_layout_default(&out_layout, out_ch);
    int rc = swr_alloc_set_opts2(&d.swr, &out_layout, AV_SAMPLE_FMT_FLT, format_.rate, &in_layout,
                                 static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
    // A mono file plays at full level on every output channel, as a phone plays it.
    if (rc >= 0 && in_layout.nb_channels == 1) {
      std::vector<double> matrix(static_cast<std::size_t>(out_ch), 1.0);
      rc = swr_set_matrix(d.swr, matrix.data(), 1);
    }
    if (rc >= 0) rc = swr_init(d.swr);
    av_channel_layout_uninit(&out_layout);
    if (rc < 0) {
      av_channel_layout_uninit(&in_layout);
      swr_free(&d.swr);
      return false;
    }
    av_channel_layout_uninit(&d.swr_in_layout);
    d.swr_in_layout = in_layout;
    d.swr_in_rate = f.sample_rate;
    d.swr_in_format = f.format;
    return true;
  };

  auto take_frames = [&]() -> bool {  // false when the decoder has nothing more to give now
    for (;;) {
      const int rc = avcodec_receive_frame(d.codec, d.frame);
      if (rc == AVERROR(EAGAIN)) return false;
      if (rc == AVERROR_EOF) {
        d.decoder_drained = true;
        return false;
      }
      if (rc < 0) {
        // A damaged frame is skipped; a decoder that only fails any more ends the audio.
        if (++d.failures_in_a_row > 64) d.decoder_drained = true;
        return false;
      }
      d.failures_in_a_row = 0;
      if (!ensure_resampler(*d.frame)) {
        av_frame_unref(d.frame);
        continue;
      }
      const std::uint8_t** in = const_cast<const std::uint8_t**>(d.frame->extended_data);
      int in_count = d.frame->nb_samples;
      // Positions count from the first sample a decode from the start gives.
      if (!first_pts_ && !d.seek_pending && d.next_frame == 0 && d.frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        first_pts_ = d.frame->best_effort_timestamp;
        d.start_pts = *first_pts_;
      }
      if (d.seek_pending) {
        const std::int64_t pts = d.frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) {
          d.seek_pending = false;
          d.next_frame = d.seek_target;
        } else {
          // Start on an input sample that the output grid of a decode from the very start also
          // hits, so the resampler computes the same samples as an unbroken decode would.
          const int in_rate = d.frame->sample_rate;
          const std::int64_t p = av_rescale_q(pts - d.start_pts, d.time_base, AVRational{1, in_rate});
          const std::int64_t g = std::gcd<std::int64_t>(in_rate, format_.rate);
          const std::int64_t period_in = in_rate / g, period_out = format_.rate / g;
          const std::int64_t q = (p >= 0 ? (p + period_in - 1) / period_in : -((-p) / period_in)) * period_in;
          const std::int64_t trim = q - p;
          if (trim >= in_count) {
            av_frame_unref(d.frame);
            continue;
          }
          d.seek_pending = false;
          d.next_frame = q / period_in * period_out;
          if (trim > 0) {
            const int bps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(d.frame->format));
            const int channels = d.frame->ch_layout.nb_channels;
            d.offset_planes.clear();
            if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(d.frame->format))) {
              for (int c = 0; c < channels; ++c) d.offset_planes.push_back(in[c] + trim * bps);
            } else {
              d.offset_planes.push_back(in[0] + trim * bps * channels);
            }
            in = d.offset_planes.data();
            in_count -= static_cast<int>(trim);
          }
        }
      }
      convert(in, in_count);
      av_frame_unref(d.frame);
      if (pending_size() > 0) return true;
    }
  };

  while (pending_size() == 0) {
    if (d.decoder_drained) {
      if (!d.resampler_flushed) {
        d.resampler_flushed = true;
        if (d.swr) convert(nullptr, 0);
        continue;
      }
      finished_ = true;
      return false;
    }
    if (take_frames()) return true;
    if (d.decoder_drained) continue;
    if (d.demuxer_done) {
      avcodec_send_packet(d.codec, nullptr);
      continue;
    }
    const int rc = av_read_frame(d.fmt, d.packet);
    if (rc < 0) {  // the end, or a read error: either way the audio ends here
      d.demuxer_done = true;
      avcodec_send_packet(d.codec, nullptr);
      continue;
    }
    if (d.packet->stream_index == d.stream_index) {
      const int sent = avcodec_send_packet(d.codec, d.packet);
      (void)sent;  // a damaged packet is skipped
    }
    av_packet_unref(d.packet);
  }
  return true;
}

std::size_t AudioDecoder::read(float* out, std::size_t frames) {
  Impl& d = *impl_;
  const auto ch = static_cast<std::size_t>(format_.channels);
  std::size_t done = 0;
  while (done < frames) {
    if (pending_size() == 0) {
      d.pending.clear();
      d.pending_pos = 0;
      if (!decode_more()) break;
    }
    const std::size_t n = std::min(frames - done, pending_size());
    std::memcpy(out + done * ch, d.pending.data() + d.pending_pos * ch, n * ch * sizeof(float));
    d.pending_pos += n;
    done += n;
  }
  position_ += static_cast<std::int64_t>(done);
  return done;
}

void AudioDecoder::seek(std::int64_t frame) {
  frame = std::max<std::int64_t>(frame, 0);
  // Decoding starts a little before the target: codecs need a frame or two to settle after a jump.
  const std::int64_t preroll = format_.rate / 10;
  position_ = frame;
  finished_ = false;
  if (frame <= 2 * preroll) {
    // Near the start, decode from the very beginning: exactly the samples of a first play.
    open();
    impl_->seek_target = frame;
    return;
  }
  Impl& d = *impl_;
  const double seconds = static_cast<double>(frame - preroll) / format_.rate;
  const auto ts = d.start_pts + static_cast<std::int64_t>(seconds / av_q2d(d.time_base));
  const int rc = av_seek_frame(d.fmt, d.stream_index, ts, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(d.codec);
  swr_free(&d.swr);
  d.pending.clear();
  d.pending_pos = 0;
  d.demuxer_done = d.decoder_drained = d.resampler_flushed = false;
  d.seek_target = frame;
  d.seek_pending = true;
  d.next_frame = 0;
  if (rc < 0) {
    // Not seekable: decode from the start and drop what lies before the target.
    open();
    impl_->seek_target = frame;
  }
}

std::vector<float> decode_all(const AudioOrigin& origin, OutputFormat format, SourceInfo* info) {
  AudioDecoder decoder(origin, format);
  if (info) *info = decoder.info();
  std::vector<float> out;
  const auto ch = static_cast<std::size_t>(format.channels);
  const std::int64_t estimate = decoder.estimated_frames();
  if (estimate > 0 && estimate < (std::int64_t{1} << 28)) out.reserve(static_cast<std::size_t>(estimate + 4096) * ch);
  constexpr std::size_t kChunk = 8192;
  for (;;) {
    const std::size_t base = out.size();
    out.resize(base + kChunk * ch);
    const std::size_t got = decoder.read(out.data() + base, kChunk);
    out.resize(base + got * ch);
    if (got < kChunk) break;
  }
  return out;
}

}  // namespace kestrava::audio
