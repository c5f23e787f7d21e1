#include "app/version.h"

#include <link.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cstring>

namespace kestrava::app {
namespace {

std::string library_version(unsigned v) {
  return std::to_string(AV_VERSION_MAJOR(v)) + "." + std::to_string(AV_VERSION_MINOR(v)) + "." +
         std::to_string(AV_VERSION_MICRO(v));
}

// libx264 comes in with libavcodec; its build number is in its file name (libx264.so.164).
std::string x264_build() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        const char* name = info->dlpi_name ? std::strstr(info->dlpi_name, "libx264.so.") : nullptr;
        if (!name) return 0;
        *static_cast<std::string*>(out) = name + std::strlen("libx264.so.");
        return 1;
      },
      &found);
  return found.empty() ? "not loaded" : "build " + found;
}

}  // namespace

std::string version_text() {
  return std::string("kestrava ") + KESTRAVA_VERSION + "\ncommit " + KESTRAVA_COMMIT + "\nFFmpeg " + av_version_info() +
         " (libavcodec " + library_version(avcodec_version()) + ", libavformat " + library_version(avformat_version()) +
         ", libavutil " + library_version(avutil_version()) + ")\nx264 " + x264_build() + "\n";
}

}  // namespace kestrava::app
