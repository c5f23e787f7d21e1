#pragma once
// FFmpeg's error codes as readable reasons.
extern "C" {
#include <libavutil/error.h>
}
#include <string>

namespace kestrava::ffmpeg {

inline std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace kestrava::ffmpeg
