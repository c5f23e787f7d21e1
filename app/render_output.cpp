#include "app/render_output.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/render_driver.h"
#include "platform/recorder.h"

namespace kestrava::app {

std::string local_stamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
  return buf;
}

void put_in_place(const std::string& written, const std::string& output, const WorkFolder& work) {
  try {
    recorder::move_recording(written, output);
  } catch (const recorder::RecorderError& e) {
    // Something took the output's place since it was checked: the finished video leaves the
    // work folder (removed on the way out) for a name of its own.
    const std::string kept = work.keep(written, output);
    throw RenderError("the video could not be put at " + output + " (" + e.what() + ")" +
                      (kept.empty() ? "; it could not be kept elsewhere either" : "; it is kept at " + kept));
  }
}

}  // namespace kestrava::app
