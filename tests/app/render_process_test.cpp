// A render in a process of its own, as batch and the workers run theirs: what it reports while it
// runs and how it ended, for a good job, a bad one and a program that cannot be started.
#include "app/render_process.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>

#include "platform/json.h"
#include "platform/recorder.h"
#include "tests/recorder/media_probe.h"

namespace kestrava::app {
namespace {

using recorder::testing::TempFolder;

const std::string kExe = KESTRAVA_EXE;
const std::string kThemes = KESTRAVA_THEMES_DIR;

// Runs it to its end as the callers do: polling both pipes, then reaping.
RenderEnd run_to_end(RenderProcess& p) {
  while (p.output_open()) {
    std::vector<pollfd> fds;
    for (int fd : {p.err_fd, p.progress_fd})
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 500);
    for (const pollfd& f : fds)
      if (f.revents & (POLLIN | POLLHUP | POLLERR)) read_render_output(p, f.fd);
  }
  const auto end = reap_render_process(p, true);
  EXPECT_TRUE(end.has_value());
  EXPECT_EQ(p.pid, -1) << "reaped once";
  return end.value_or(RenderEnd{});
}

TEST(RenderProcess, ReportsProgressAndHowTheRenderEnded) {
  TempFolder f;
  const std::string output = f.file("card.mp4");
  struct Case {
    const char* what;
    std::string exe, theme;
    bool succeeds;
    std::string reason;
  } cases[] = {
      {"a good job", kExe, kThemes + "/text.pkg", true, ""},
      {"a missing theme", kExe, f.file("none.pkg"), false, "theme package " + f.file("none.pkg") + ": no such file"},
      {"no such program", f.file("no-kestrava"), kThemes + "/text.pkg", false, "the render ended with status 127"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(output);
    const std::string job = f.file("job.json");
    std::ofstream(job) << Json{{"theme", c.theme}, {"names", {"Ada"}}, {"output", output}}.dump();
    RenderProcess p;
    ASSERT_TRUE(start_render_process(p, c.exe, {job, "--threads", "1"}));
    EXPECT_GT(p.pid, 0);
    const RenderEnd end = run_to_end(p);
    EXPECT_EQ(end.succeeded, c.succeeds) << end.reason;
    EXPECT_EQ(end.reason, c.reason);
    EXPECT_EQ(recorder::check_recording(output).complete, c.succeeds);
    EXPECT_GT(end.seconds, 0);
    if (c.succeeds) {
      EXPECT_EQ(p.frames, 300);
      EXPECT_EQ(p.total, 300);
      EXPECT_EQ(p.warnings, std::vector<std::string>{});
      EXPECT_GT(end.peak_bytes, 10 << 20);
    } else {
      EXPECT_FALSE(std::filesystem::exists(output));
    }
  }
}

}  // namespace
}  // namespace kestrava::app
