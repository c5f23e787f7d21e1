/*
 * Exercises move_recording and move_by_copy on real files: replacing an older file, crossing file
 * systems, refusing bad sources and targets, racing with a named pipe and running into a size
 * limit. The checks go by what is left on disk: after a success the source is gone and the target
 * complete, after a failure the source is intact with no partial file beside it. Refusals arrive
 * as RecorderError, whose text has to carry both paths and the reason.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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
    // Listing the whole folder also catches a temporary file left behind by either way of moving.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"Kestrava_final.mp4"}) << by_copy;
    fs::remove(to);
  }
}

TEST(MoveRecording, CrossesFileSystems) {
  TempFolder folder;
  struct stat shm{}, here{};
  // A rename cannot cross devices, so the test means something only where the two device numbers
  // differ.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(folder.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system to move across";
  // This file lies outside the TempFolder, in a place all processes share; the process id keeps
  // simultaneous runs apart.
  const std::string from = "/dev/shm/kestrava-recorder-move-" + std::to_string(::getpid()) + ".mp4";
  std::ofstream(from, std::ios::binary) << "moved across";
  move_recording(from, folder.file("final.mp4"));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(read_all(folder.file("final.mp4")), "moved across");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"final.mp4"});
}

// lstat does not follow links, so a link is reported as S_IFLNK and not as what it points to. 0
// means that nothing could be found there.
mode_t kind_at(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

TEST(MoveRecording, FailuresNameBothPathsAndKeepTheSource) {
  TempFolder folder;
  const std::string from = folder.file("recording.mp4");
  std::ofstream(from) << "video";
  // What a video must never replace, each left as it was.
  const std::string t = folder.file("targets/");
  fs::create_directories(t + "folder");
  ASSERT_EQ(::mkfifo((t + "fifo").c_str(), 0600), 0);
  fs::create_directory_symlink(t + "folder", t + "link-to-folder");
  // A relative link target is resolved from the link's own folder, so this reaches targets/fifo.
  fs::create_symlink("fifo", t + "link-to-fifo");
  const bool device = ::mknod((t + "null").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;  // as root only
  struct Case {
    std::string from, to, reason;
  };
  std::vector<Case> cases = {
      {folder.file("missing.mp4"), folder.file("out.mp4"), "No such file or directory"},
      {from, folder.file("no-folder/out.mp4"), "No such file or directory"},
      {from, t + "fifo", "it is a named pipe"},
      {from, t + "folder", "it is a folder"},
      {from, t + "link-to-folder", "it is a link to a folder"},
      {from, t + "link-to-fifo", "it is a link to a named pipe"},
  };
  if (device) cases.push_back({from, t + "null", "it is a character device"});
  const std::vector<std::pair<std::string, mode_t>> kept = {
      {"fifo", S_IFIFO}, {"folder", S_IFDIR}, {"link-to-folder", S_IFLNK}, {"link-to-fifo", S_IFLNK}};
  for (const Case& c : cases) {
    // Both functions face the same cases, so a refusal cannot depend on which way the move is
    // made.
    for (bool by_copy : {false, true}) {
      try {
        by_copy ? move_by_copy(c.from, c.to) : move_recording(c.from, c.to);
        ADD_FAILURE() << "moved " << c.from;
      } catch (const RecorderError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(c.from), std::string::npos) << what;
        EXPECT_NE(what.find(c.to), std::string::npos) << what;
        EXPECT_NE(what.find(c.reason), std::string::npos) << what;
      }
    }
  }
  // The cases share this source, so one look after the loop shows that no refused move touched it.
  EXPECT_EQ(read_all(from), "video");
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"recording.mp4", "targets"}));
  for (const auto& [name, kind] : kept) EXPECT_EQ(kind_at(t + name), kind) << name;
  if (device) {
    EXPECT_EQ(kind_at(t + "null"), S_IFCHR);
  }
  // Moving onto a folder, or a link to one, must not drop the video inside it either.
  EXPECT_TRUE(fs::is_empty(t + "folder"));
}

// A named pipe that keeps taking the final file's place while moves run is never destroyed: each
// move either lands on a regular file or nothing, or is refused.
TEST(MoveRecording, ANamedPipeSlippedInBeforeTheRenameSurvives) {
  TempFolder folder;
  const std::string to = folder.file("final.mp4"), parked = folder.file("parked-fifo");
  ASSERT_EQ(::mkfifo(parked.c_str(), 0600), 0);
  // The swapper itself never destroys the pipe: it moves it in over a video, and out only to its
  // empty parking place.
  std::atomic<bool> stop;
  std::thread swapper;
  // `stop` is cleared before the thread exists, or its loop could end at once. The first rename
  // puts the pipe over whatever is at the final path; the second takes what is there back to the
  // parking place, and RENAME_NOREPLACE makes it fail if that is occupied.
  auto start = [&] {
    stop = false;
    swapper = std::thread([&] {
      while (!stop) {
        ::rename(parked.c_str(), to.c_str());
        ::renameat2(AT_FDCWD, to.c_str(), AT_FDCWD, parked.c_str(), RENAME_NOREPLACE);
      }
    });
  };
  // After the join no rename is under way, so the paths hold still for the test.
  auto halt = [&] {
    stop = true;
    swapper.join();
  };
  start();
  int moved = 0, refused = 0;
  for (int i = 0; i < 2000; ++i) {
    // A new name each turn keeps a source left by a refused move out of later turns.
    const std::string from = folder.file("recording-" + std::to_string(i) + ".mp4");
    std::ofstream(from) << "video";
    try {
      move_recording(from, to);
      ++moved;
    } catch (const RecorderError&) {
      ++refused;
    }
    if (kind_at(from) == S_IFIFO) {
      // Put back by the move where the swapper had taken the video away: kept, not lost. It goes
      // back to its place for the next turns.
      halt();
      // The swapper takes whatever stands at the final path, so a video may be parked here by now;
      // this rename replaces it with the pipe.
      ASSERT_EQ(::rename(from.c_str(), parked.c_str()), 0);
      start();
    }
  }
  halt();
  std::printf("[ race     ] %d moved, %d refused\n", moved, refused);
  // Timing decides how many moves succeed, so the counts are only printed. What must hold is that
  // the pipe is in exactly one of its two places.
  EXPECT_EQ((kind_at(parked) == S_IFIFO) + (kind_at(to) == S_IFIFO), 1);
}

TEST(MoveRecording, ACopyCutShortLeavesNoPartialFile) {
  TempFolder folder;
  const std::string from = folder.file("recording.mp4"), to = folder.file("final.mp4");
  std::ofstream(from, std::ios::binary) << std::string(1 << 20, 'x');
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = 64 * 1024;  // the copy fails part way, as on a full disk
  // Writing past the limit raises SIGXFSZ, which by default ends the process; with it ignored, the
  // write fails with "File too large" instead. The source is 1 MiB, sixteen times the limit. Only
  // the soft limit is lowered, so the old one can be restored without privileges.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // Stays empty if the copy does not throw, and the search for the reason then fails the test.
  std::string error;
  try {
    move_by_copy(from, to);
  } catch (const RecorderError& e) {
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(to));
  EXPECT_EQ(fs::file_size(from), 1u << 20);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"recording.mp4"});
}

}  // namespace
}  // namespace kestrava::recorder
