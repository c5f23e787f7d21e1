/*
 * Tests moving a finished recording to its final path, both through move_recording and through
 * move_by_copy, the copying route called directly. They check that the destination is complete,
 * that the source disappears only on success and that errors name both paths. Listing the whole
 * temporary folder also catches leftover files under unexpected names. One test lowers the
 * process's file size limit to make a copy fail half way.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/recorder/output_files.h"
#include "media_probe.h"
#include "platform/recorder.h"

namespace kestrava::recorder {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MoveRecording, RenamesOrCopiesAndReplacesAnOlderFile) {
  TempFolder folder;
  const std::string content(3 << 20, 'v');  // more than one copy buffer
  // Within one folder a plain rename is possible, so the copying route has to be called by name to
  // be covered.
  for (bool by_copy : {false, true}) {
    const std::string from = folder.file("recording.mp4"), to = folder.file("Kestrava_final.mp4");
    std::ofstream(from, std::ios::binary) << content;
    std::ofstream(to) << "older";
    if (by_copy) {
      move_by_copy(from, to);
    } else {
      move_recording(from, to);
    }
    EXPECT_FALSE(fs::exists(from)) << by_copy;
    EXPECT_EQ(read_all(to), content) << by_copy;
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"Kestrava_final.mp4"}) << by_copy;
    // Clears the result so that the second round starts from an empty folder again.
    fs::remove(to);
  }
}

TEST(MoveRecording, CrossesFileSystems) {
  TempFolder folder;
  struct stat shm{}, here{};
  // The device numbers show whether the two folders are on different file systems; on the same one
  // this would only repeat the rename test.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(folder.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system to move across";
  // The process id keeps test processes running at the same time from sharing a file in this
  // common folder.
  const std::string from = "/dev/shm/kestrava-recorder-move-" + std::to_string(::getpid()) + ".mp4";
  std::ofstream(from, std::ios::binary) << "moved across";
  // A rename cannot cross file systems, so this succeeds only if the content is copied and the
  // source then removed.
  move_recording(from, folder.file("final.mp4"));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(read_all(folder.file("final.mp4")), "moved across");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"final.mp4"});
}

TEST(MoveRecording, FailuresNameBothPathsAndKeepTheSource) {
  TempFolder folder;
  const std::string from = folder.file("recording.mp4");
  std::ofstream(from) << "video";
  struct Case {
    std::string from, to, reason;
  };
  // One case lacks the source and the other the destination folder. The system gives the same
  // reason for both, so the two paths in the message are what tells them apart.
  const Case cases[] = {
      {folder.file("missing.mp4"), folder.file("out.mp4"), "No such file or directory"},
      {from, folder.file("no-folder/out.mp4"), "No such file or directory"},
  };
  for (const Case& c : cases) {
    for (bool by_copy : {false, true}) {
      try {
        by_copy ? move_by_copy(c.from, c.to) : move_recording(c.from, c.to);
        // Reached only when no exception came. It records the failure and lets the remaining cases
        // run.
        ADD_FAILURE() << "moved " << c.from;
      } catch (const RecorderError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(c.from), std::string::npos) << what;
        EXPECT_NE(what.find(c.to), std::string::npos) << what;
        EXPECT_NE(what.find(c.reason), std::string::npos) << what;
      }
    }
  }
  // Runs after four failed moves, two of them from this file, which must be unchanged and still
  // alone in the folder.
  EXPECT_EQ(read_all(from), "video");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"recording.mp4"});
}

TEST(MoveRecording, ACopyCutShortLeavesNoPartialFile) {
  TempFolder folder;
  const std::string from = folder.file("recording.mp4"), to = folder.file("final.mp4");
  // Written before the limit is lowered, because the limit covers every file this process writes
  // and would cut the source short too.
  std::ofstream(from, std::ios::binary) << std::string(1 << 20, 'x');
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Going over the limit normally kills the process with SIGXFSZ. With that signal ignored the
  // write fails with an error instead, which move_by_copy can report. Only the soft limit is
  // lowered, so it can be raised again afterwards.
  rlimit limited = old;
  limited.rlim_cur = 64 * 1024;  // the copy fails part way, as on a full disk
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::string error;
  try {
    move_by_copy(from, to);
  } catch (const RecorderError& e) {
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  // The 64 KiB that did fit must be gone, so that a cut-off video is never found under the final
  // name.
  EXPECT_FALSE(fs::exists(to));
  EXPECT_EQ(fs::file_size(from), 1u << 20);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"recording.mp4"});
}

}  // namespace
}  // namespace kestrava::recorder
