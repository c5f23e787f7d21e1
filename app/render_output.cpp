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

namespace fs = std::filesystem;

std::string place_video(const std::string& written, const std::optional<std::string>& output,
                        const fs::path& folder, const WorkFolder& work) {
  const fs::path handed(written);
  if (!output) {
    std::error_code ec;
    if (fs::equivalent(handed.parent_path(), folder, ec)) return (folder == "." ? fs::path() : folder) / handed.filename();
    // The core could not move it there and handed over where the recorder wrote it, inside the
    // work folder (removed on the way out): it is kept beside the folder under the core's name.
    const fs::path wanted = folder / handed.filename();
    const std::string kept = work.keep(written, wanted);
    throw RenderError("the video could not be put in " + folder.string() +
                      (kept.empty() ? "; it could not be kept elsewhere either" : "; it is kept at " + kept));
  }
  try {
    recorder::move_recording(written, *output);
  } catch (const recorder::RecorderError& e) {
    // Something took the output's place since it was checked: the finished video leaves the
    // work folder (removed on the way out) for a name of its own.
    const std::string kept = work.keep(written, *output);
    throw RenderError("the video could not be put at " + *output + " (" + e.what() + ")" +
                      (kept.empty() ? "; it could not be kept elsewhere either" : "; it is kept at " + kept));
  }
  return *output;
}

}  // namespace kestrava::app
