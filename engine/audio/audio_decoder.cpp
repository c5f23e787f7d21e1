#include "engine/audio/audio_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <filesystem>
#include <string>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "engine/ffmpeg/av_error.h"
#include "engine/ffmpeg/av_handles.h"
#include "engine/files/regular_file.h"

namespace kestrava::audio {

namespace {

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

bool same_layout(const AVChannelLayout& a, const AVChannelLayout& b) {
  return av_channel_layout_compare(&a, &b) == 0;
}

// Samples of one decoded frame, as the resampler takes them.
struct FrameSamples {
  const std::uint8_t** planes;
  int count;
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
  // Declared in the order they are made: members go in reverse, so the custom I/O (and the reader
  // it reads from) outlives the demuxer that uses it.
  MemoryReader reader;
  ffmpeg::CustomIoPtr avio;
  ffmpeg::InputFormatPtr fmt;
  ffmpeg::CodecContextPtr codec;
  ffmpeg::PacketPtr packet;
  ffmpeg::FramePtr frame;
  ffmpeg::ResamplerPtr swr;
  OutputFormat format;
  int stream_index = -1;
  AVRational time_base{1, 1};
  std::int64_t start_pts = 0;
  bool demuxer_done = false;   // no more packets
  bool decoder_drained = false;
  bool resampler_flushed = false;
  // The last conversion filled its chunk: the resampler may hold more output for the same input.
  bool resampler_holds_more = false;
  // The resampler's input format, to rebuild it when a stream changes format midway.
  int swr_in_rate = 0, swr_in_format = -1;
  ffmpeg::ChannelLayout swr_in_layout;

  // Converted frames not yet read.
  std::vector<float> pending;
  std::size_t pending_pos = 0;  // in frames
  // After a seek: output frames to drop before delivering, found from the first frame's time.
  bool seek_pending = false;
  int failures_in_a_row = 0;
  std::vector<const std::uint8_t*> offset_planes;
  std::int64_t seek_target = 0;
  std::int64_t next_frame = 0;  // output frame index of the next converted frame

  std::size_t peak_pending = 0;  // in frames

  std::size_t pending_frames() const {
    return pending.size() / static_cast<std::size_t>(format.channels) - pending_pos;
  }

  // Each step of decoding; decode_more strings them together.
  void feed_decoder();
  bool receive_frames(std::optional<std::int64_t>& first_pts);
  void convert_frame(AVFrame& f, std::optional<std::int64_t>& first_pts);
  bool ensure_resampler(const AVFrame& f);
  std::optional<FrameSamples> align_to_seek_target(const AVFrame& f, FrameSamples in);
  void resample(const std::uint8_t** in, int in_count);
  void drain_resampler();
  bool flush_resampler();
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
  d.format = format;

  if (origin.bytes) {
    if (origin.bytes->empty()) fail("no audio data (empty)");
    d.reader.bytes = origin.bytes;
    constexpr int kBufferSize = 64 * 1024;
    ffmpeg::AvMemoryPtr<unsigned char> buffer(static_cast<unsigned char*>(av_malloc(kBufferSize)));
    if (!buffer) fail("out of memory");
    d.avio.reset(avio_alloc_context(buffer.get(), kBufferSize, 0, &d.reader, &MemoryReader::read, nullptr,
                                    &MemoryReader::seek));
    if (!d.avio) fail("out of memory");
    buffer.release();  // the I/O context holds it now
    d.fmt.reset(avformat_alloc_context());
    if (!d.fmt) fail("out of memory");
    d.fmt->pb = d.avio.get();
    d.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int rc = ffmpeg::open_input(d.fmt, nullptr); rc < 0)
      fail("not a readable audio file (" + ffmpeg::av_error_text(rc) + ")");
  } else {
    // FFmpeg opens the checked descriptor again by its own path, so it reads the very file checked.
    auto file = files::open_regular_file(origin.path);
    if (!file) fail(file.problem.reason);
    if (file.value->size() == 0) fail("the file is empty");
    if (int rc = ffmpeg::open_input(d.fmt, file.value->reopen_path().c_str()); rc < 0)
      fail("not a readable audio file (" + ffmpeg::av_error_text(rc) + ")");
  }
  if (int rc = avformat_find_stream_info(d.fmt.get(), nullptr); rc < 0)
    fail("cannot read the stream layout (" + ffmpeg::av_error_text(rc) + ")");

  const AVCodec* codec = nullptr;
  d.stream_index = av_find_best_stream(d.fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (d.stream_index == AVERROR_STREAM_NOT_FOUND) fail("holds no audio stream");
  if (d.stream_index < 0 || !codec) fail("no decoder for its audio codec");
  AVStream* stream = d.fmt->streams[d.stream_index];
  for (unsigned i = 0; i < d.fmt->nb_streams; ++i)
    if (static_cast<int>(i) != d.stream_index) d.fmt->streams[i]->discard = AVDISCARD_ALL;

  d.codec.reset(avcodec_alloc_context3(codec));
  if (!d.codec) fail("out of memory");
  if (int rc = avcodec_parameters_to_context(d.codec.get(), stream->codecpar); rc < 0)
    fail("bad codec parameters (" + ffmpeg::av_error_text(rc) + ")");
  d.codec->thread_count = 1;
  d.codec->pkt_timebase = stream->time_base;
  if (int rc = avcodec_open2(d.codec.get(), codec, nullptr); rc < 0)
    fail("cannot open the " + std::string(codec->name) + " decoder (" + ffmpeg::av_error_text(rc) + ")");
  if (d.codec->sample_rate <= 0 || d.codec->ch_layout.nb_channels <= 0)
    fail("the audio stream has no sample rate or channels");
  if (static_cast<std::uint32_t>(d.codec->sample_rate) > kMaxInputRate)
    fail("its sample rate of " + std::to_string(d.codec->sample_rate) + " Hz is above " +
         std::to_string(kMaxInputRate) + " Hz, the highest supported");

  d.packet.reset(av_packet_alloc());
  d.frame.reset(av_frame_alloc());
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
  // The length comes from the file's header: any value, so clamped before it becomes a count.
  const double frames = info_.length_seconds * format_.rate;
  if (!(frames > 0)) return 0;
  return std::llround(std::min(frames, 9.0e18));
}

std::size_t AudioDecoder::pending_size() const { return impl_->pending_frames(); }

std::size_t AudioDecoder::peak_pending_frames() const { return impl_->peak_pending; }

// Decodes until some converted frames are pending or the audio ends. False at the end.
bool AudioDecoder::decode_more() {
  Impl& d = *impl_;
  while (d.pending_frames() == 0) {
    if (d.resampler_holds_more) {
      d.drain_resampler();
      continue;
    }
    if (d.decoder_drained) {
      if (d.flush_resampler()) continue;
      finished_ = true;
      return false;
    }
    if (d.receive_frames(first_pts_)) return true;
    if (!d.decoder_drained) d.feed_decoder();
  }
  return true;
}

// One packet of the audio stream to the decoder; at the end of the packets, the end marker.
void AudioDecoder::Impl::feed_decoder() {
  if (!demuxer_done) {
    if (av_read_frame(fmt.get(), packet.get()) >= 0) {
      if (packet->stream_index == stream_index) {
        const int sent = avcodec_send_packet(codec.get(), packet.get());
        (void)sent;  // a damaged packet is skipped
      }
      av_packet_unref(packet.get());
      return;
    }
    demuxer_done = true;  // the end, or a read error: either way the audio ends here
  }
  avcodec_send_packet(codec.get(), nullptr);
}

// Converts decoded frames until some output is pending. False when the decoder has nothing more
// to give now (it wants input, or it is drained).
bool AudioDecoder::Impl::receive_frames(std::optional<std::int64_t>& first_pts) {
  for (;;) {
    const int rc = avcodec_receive_frame(codec.get(), frame.get());
    if (rc == AVERROR(EAGAIN)) return false;
    if (rc == AVERROR_EOF) {
      decoder_drained = true;
      return false;
    }
    if (rc < 0) {
      // A damaged frame is skipped; a decoder that only fails any more ends the audio.
      if (++failures_in_a_row > 64) decoder_drained = true;
      return false;
    }
    failures_in_a_row = 0;
    convert_frame(*frame, first_pts);
    av_frame_unref(frame.get());
    if (pending_frames() > 0) return true;
    if (resampler_holds_more) return false;  // drained before more input goes in
  }
}

// One decoded frame into the pending output, from the seek target on.
void AudioDecoder::Impl::convert_frame(AVFrame& f, std::optional<std::int64_t>& first_pts) {
  if (!ensure_resampler(f)) return;
  FrameSamples in{const_cast<const std::uint8_t**>(f.extended_data), f.nb_samples};
  // Positions count from the first sample a decode from the start gives.
  if (!first_pts && !seek_pending && next_frame == 0 && f.best_effort_timestamp != AV_NOPTS_VALUE) {
    first_pts = f.best_effort_timestamp;
    start_pts = *first_pts;
  }
  if (seek_pending) {
    const std::optional<FrameSamples> aligned = align_to_seek_target(f, in);
    if (!aligned) return;
    in = *aligned;
  }
  resample(in.planes, in.count);
}

// (Re)builds the resampler for the frame's format. False when FFmpeg cannot convert it.
bool AudioDecoder::Impl::ensure_resampler(const AVFrame& f) {
  const int out_ch = format.channels;
  ffmpeg::ChannelLayout in_layout;
  if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f.ch_layout.nb_channels <= 0)
    av_channel_layout_default(in_layout.get(), f.ch_layout.nb_channels > 0 ? f.ch_layout.nb_channels
                                                                            : codec->ch_layout.nb_channels);
  else
    av_channel_layout_copy(in_layout.get(), &f.ch_layout);
  if (swr && swr_in_rate == f.sample_rate && swr_in_format == f.format && same_layout(*swr_in_layout, *in_layout))
    return true;
  // A stream may change its rate midway; frames at rates refused at the start are skipped too.
  if (f.sample_rate <= 0 || static_cast<std::uint32_t>(f.sample_rate) > kMaxInputRate) return false;
  swr.reset();
  ffmpeg::ChannelLayout out_layout;
  av_channel_layout_default(out_layout.get(), out_ch);
  SwrContext* made = nullptr;
  int rc = swr_alloc_set_opts2(&made, out_layout.get(), AV_SAMPLE_FMT_FLT, format.rate, in_layout.get(),
                               static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
  swr.reset(made);
  // A mono file plays at full level on every output channel, as a phone plays it.
  if (rc >= 0 && in_layout->nb_channels == 1) {
    std::vector<double> matrix(static_cast<std::size_t>(out_ch), 1.0);
    rc = swr_set_matrix(swr.get(), matrix.data(), 1);
  }
  if (rc >= 0) rc = swr_init(swr.get());
  if (rc < 0) {
    swr.reset();
    return false;
  }
  swr_in_layout = std::move(in_layout);
  swr_in_rate = f.sample_rate;
  swr_in_format = f.format;
  return true;
}

// The first frame after a seek: starts on an input sample that the output grid of a decode from the
// very start also hits, so the resampler computes the same samples as an unbroken decode would.
// Empty when the whole frame lies before that sample.
std::optional<FrameSamples> AudioDecoder::Impl::align_to_seek_target(const AVFrame& f, FrameSamples in) {
  const std::int64_t pts = f.best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) {
    seek_pending = false;
    next_frame = seek_target;
    return in;
  }
  const int in_rate = f.sample_rate;
  const std::int64_t p = av_rescale_q(pts - start_pts, time_base, AVRational{1, in_rate});
  const std::int64_t g = std::gcd<std::int64_t>(in_rate, format.rate);
  const std::int64_t period_in = in_rate / g, period_out = format.rate / g;
  const std::int64_t q = (p >= 0 ? (p + period_in - 1) / period_in : -((-p) / period_in)) * period_in;
  const std::int64_t trim = q - p;
  if (trim >= in.count) return std::nullopt;
  seek_pending = false;
  next_frame = q / period_in * period_out;
  if (trim > 0) {
    const int bps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f.format));
    const int channels = f.ch_layout.nb_channels;
    offset_planes.clear();
    if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f.format))) {
      for (int c = 0; c < channels; ++c) offset_planes.push_back(in.planes[c] + trim * bps);
    } else {
      offset_planes.push_back(in.planes[0] + trim * bps * channels);
    }
    in.planes = offset_planes.data();
    in.count -= static_cast<int>(trim);
  }
  return in;
}

// Resamples into the pending output, at most kDecodeChunkFrames at a time, dropping what lies before
// a seek target. Output beyond the chunk (a 1 Hz file gives 48,000 frames per input sample) stays in
// the resampler with its input until drain_resampler takes it. A null input flushes the resampler.
void AudioDecoder::Impl::resample(const std::uint8_t** in, int in_count) {
  const int out_ch = format.channels;
  constexpr int cap = static_cast<int>(kDecodeChunkFrames);
  const std::size_t base = pending.size();
  pending.resize(base + static_cast<std::size_t>(cap) * out_ch);
  auto* out = reinterpret_cast<std::uint8_t*>(pending.data() + base);
  int got = swr_convert(swr.get(), &out, cap, in, in_count);
  if (got < 0) got = 0;
  resampler_holds_more = got == cap;
  pending.resize(base + static_cast<std::size_t>(got) * out_ch);
  peak_pending = std::max(peak_pending, pending.size() / static_cast<std::size_t>(out_ch));
  if (next_frame < seek_target) {
    const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(got, seek_target - next_frame));
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(base),
                  pending.begin() + static_cast<std::ptrdiff_t>(base + drop * out_ch));
  }
  next_frame += got;
}

// The next chunk of what the resampler holds, without flushing it (after the flush, of its tail).
void AudioDecoder::Impl::drain_resampler() {
  resampler_holds_more = false;
  if (!swr) return;
  if (resampler_flushed) {
    resample(nullptr, 0);
    return;
  }
  // A non-null input of no samples asks for buffered output only; a null one would flush.
  static const std::uint8_t* const kNoSamples[64] = {};  // one per channel the resampler takes
  resample(const_cast<const std::uint8_t**>(kNoSamples), 0);
}

// At the end of the stream, once: what the resampler still holds. False when that is done.
bool AudioDecoder::Impl::flush_resampler() {
  if (resampler_flushed) return false;
  resampler_flushed = true;
  if (swr) resample(nullptr, 0);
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
  // The target and the stream's time base can be anything: clamped while a float, added saturating.
  const auto ticks = static_cast<std::int64_t>(std::min(seconds / av_q2d(d.time_base), 4.0e18));
  const std::int64_t ts = d.start_pts > INT64_MAX - ticks ? INT64_MAX : d.start_pts + ticks;
  const int rc = av_seek_frame(d.fmt.get(), d.stream_index, ts, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(d.codec.get());
  d.swr.reset();
  d.resampler_holds_more = false;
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
  // The estimate is the header's word: it sizes the first allocation only up to a bound.
  constexpr std::int64_t kMostReserved = std::int64_t{1} << 22;
  if (estimate > 0) out.reserve(static_cast<std::size_t>(std::min(estimate, kMostReserved) + 4096) * ch);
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
