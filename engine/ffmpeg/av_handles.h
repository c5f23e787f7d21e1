#pragma once
// Owning handles for FFmpeg's objects: each frees its object the one way FFmpeg wants, so every
// path out of a function (errors included) lets go of what it made.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <memory>
#include <utility>

namespace kestrava::ffmpeg {

namespace detail {
inline void close_input(AVFormatContext* f) { avformat_close_input(&f); }
inline void free_output(AVFormatContext* f) {
  if (f->pb) avio_closep(&f->pb);
  avformat_free_context(f);
}
inline void free_custom_io(AVIOContext* io) {
  av_freep(&io->buffer);
  avio_context_free(&io);
}
inline void free_codec(AVCodecContext* c) { avcodec_free_context(&c); }
inline void free_frame(AVFrame* f) { av_frame_free(&f); }
inline void free_packet(AVPacket* p) { av_packet_free(&p); }
inline void free_resampler(SwrContext* s) { swr_free(&s); }
inline void free_scaler(SwsContext* s) { sws_freeContext(s); }
inline void free_buffer_pool(AVBufferPool* p) { av_buffer_pool_uninit(&p); }
inline void free_transform(AVTXContext* t) { av_tx_uninit(&t); }
inline void free_memory(void* p) { av_free(p); }

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
}  // namespace detail

// A demuxer's context, opened with open_input.
using InputFormatPtr = std::unique_ptr<AVFormatContext, detail::Deleter<&detail::close_input>>;
// A muxer's context; its file, when open, is closed with it.
using OutputFormatPtr = std::unique_ptr<AVFormatContext, detail::Deleter<&detail::free_output>>;
// Custom I/O; the buffer it holds by then (FFmpeg may have replaced the one given) goes with it.
using CustomIoPtr = std::unique_ptr<AVIOContext, detail::Deleter<&detail::free_custom_io>>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, detail::Deleter<&detail::free_codec>>;
using FramePtr = std::unique_ptr<AVFrame, detail::Deleter<&detail::free_frame>>;
using PacketPtr = std::unique_ptr<AVPacket, detail::Deleter<&detail::free_packet>>;
using ResamplerPtr = std::unique_ptr<SwrContext, detail::Deleter<&detail::free_resampler>>;
using ScalerPtr = std::unique_ptr<SwsContext, detail::Deleter<&detail::free_scaler>>;
using BufferPoolPtr = std::unique_ptr<AVBufferPool, detail::Deleter<&detail::free_buffer_pool>>;
using TransformPtr = std::unique_ptr<AVTXContext, detail::Deleter<&detail::free_transform>>;
// Memory from av_malloc (aligned as FFmpeg's kernels want); T may be an array type (float[]).
template <class T>
using AvMemoryPtr = std::unique_ptr<T, detail::Deleter<&detail::free_memory>>;

// The largest single allocation FFmpeg may make in this process. A file's header can declare a
// chunk of gigabytes (a WAV's INFO tag, say) that FFmpeg allocates and zeroes before it finds the
// file short; nothing we decode or encode needs a buffer near this size.
inline constexpr std::size_t kMaxAllocation = std::size_t{128} << 20;  // a frame plane of 8192 x 8192 fits
inline void limit_allocations() {
  static const bool limited = (av_max_alloc(kMaxAllocation), true);
  (void)limited;
}

// avformat_open_input into `ctx` (empty, or allocated for custom I/O), with FFmpeg's allocations
// limited first. FFmpeg frees the context when opening fails, so the handle is then empty.
inline int open_input(InputFormatPtr& ctx, const char* url) {
  limit_allocations();
  AVFormatContext* raw = ctx.release();
  const int rc = avformat_open_input(&raw, url, nullptr, nullptr);
  ctx.reset(raw);
  return rc;
}

// sws_getCachedContext on the handle's scaler. FFmpeg frees the old scaler whenever it does not
// return it, failure included, so the handle never keeps a freed one.
inline SwsContext* cached_scaler(ScalerPtr& sws, int src_w, int src_h, AVPixelFormat src_format, int dst_w,
                                 int dst_h, AVPixelFormat dst_format, int flags) {
  sws.reset(sws_getCachedContext(sws.release(), src_w, src_h, src_format, dst_w, dst_h, dst_format, flags, nullptr,
                                 nullptr, nullptr));
  return sws.get();
}

// A channel layout that owns what a custom-order layout allocates.
class ChannelLayout {
 public:
  ChannelLayout() = default;
  ~ChannelLayout() { av_channel_layout_uninit(&layout_); }
  ChannelLayout(ChannelLayout&& other) noexcept : layout_(std::exchange(other.layout_, AVChannelLayout{})) {}
  ChannelLayout& operator=(ChannelLayout&& other) noexcept {
    if (this != &other) {
      av_channel_layout_uninit(&layout_);
      layout_ = std::exchange(other.layout_, AVChannelLayout{});
    }
    return *this;
  }
  ChannelLayout(const ChannelLayout&) = delete;
  ChannelLayout& operator=(const ChannelLayout&) = delete;

  AVChannelLayout* get() { return &layout_; }
  const AVChannelLayout* get() const { return &layout_; }
  const AVChannelLayout& operator*() const { return layout_; }
  const AVChannelLayout* operator->() const { return &layout_; }

 private:
  AVChannelLayout layout_{};
};

// An option dictionary; FFmpeg's calls that take AVDictionary** may replace or empty it.
class Dictionary {
 public:
  Dictionary() = default;
  ~Dictionary() { av_dict_free(&dict_); }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  AVDictionary** get() { return &dict_; }

 private:
  AVDictionary* dict_ = nullptr;
};

}  // namespace kestrava::ffmpeg
