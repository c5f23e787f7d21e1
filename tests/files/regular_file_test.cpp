// Outside files are read only when they are regular files: FIFOs, devices, folders and links to
// them are refused at once (never read, never waited on), and whole reads are bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "engine/files/regular_file.h"

namespace kestrava::files {
namespace {

namespace fs = std::filesystem;
using Kind = FileProblem::Kind;

class RegularFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kestrava-files-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  fs::path fifo(const std::string& name) {
    EXPECT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    return dir / name;
  }

  // Reads `path` on another thread; a read still waiting after a while is let go (a writer opens the
  // FIFO and closes it) and counts as a failure, so a regression fails instead of hanging.
  FileResult<std::vector<std::uint8_t>> read_within_a_second(const fs::path& path, std::uint64_t max = 1 << 20) {
    auto reading = std::async(std::launch::async, [&] { return read_regular_file(path, max); });
    if (reading.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
      ADD_FAILURE() << path << ": the read waited";
      if (int w = ::open(path.c_str(), O_WRONLY | O_NONBLOCK); w >= 0) ::close(w);
    }
    return reading.get();
  }

  fs::path dir;
};

TEST_F(RegularFiles, ARegularFileIsReadWholeThroughLinks) {
  fs::path file = write("song.txt", "la la la");
  fs::create_symlink(file, dir / "link.txt");
  for (const fs::path& p : {file, dir / "link.txt"}) {
    auto read = read_regular_file(p, 100);
    ASSERT_TRUE(read) << read.problem.reason;
    EXPECT_EQ(std::string(read.value->begin(), read.value->end()), "la la la");
  }
  auto text = read_text_file(file);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text.value, "la la la");
  auto empty = read_regular_file(write("empty", ""), 100);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty.value->empty());
}

TEST_F(RegularFiles, WhatIsNotARegularFileIsRefusedAtOnceWithItsKind) {
  fs::path pipe = fifo("pipe");
  fs::create_symlink("/dev/zero", dir / "zero-link");
  fs::create_symlink(pipe, dir / "pipe-link");
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "gone", dir / "dangling");
  const struct {
    fs::path path;
    Kind kind;
    std::string reason;
  } cases[] = {
      {"/dev/zero", Kind::not_regular, "not a regular file (a character device)"},
      {dir / "zero-link", Kind::not_regular, "not a regular file (a character device)"},
      {pipe, Kind::not_regular, "not a regular file (a FIFO)"},
      {dir / "pipe-link", Kind::not_regular, "not a regular file (a FIFO)"},
      {dir / "folder", Kind::folder, "is a folder, not a file"},
      {dir / "gone", Kind::missing, "no such file"},
      {dir / "dangling", Kind::missing, "no such file"},
      {dir / "song.txt" / "x", Kind::missing, "no such file"},
      {"", Kind::missing, "no file named (the path is empty)"},
      {std::string("/etc/hosts\0.jpg", 15), Kind::unreadable, "the path holds a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto read = read_within_a_second(c.path);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.problem.kind, c.kind);
    EXPECT_EQ(read.problem.reason, c.reason);
    auto open = open_regular_file(c.path);
    EXPECT_FALSE(open);
    EXPECT_EQ(open.problem.reason, c.reason);
  }
}

TEST_F(RegularFiles, ReadsStopAtTheirBound) {
  fs::path file = write("ten", "0123456789");
  EXPECT_TRUE(read_regular_file(file, 10));
  auto over = read_regular_file(file, 9);
  EXPECT_FALSE(over);
  EXPECT_EQ(over.problem.kind, Kind::too_large);
  EXPECT_EQ(over.problem.reason, "the file is larger than 9 bytes");
  // A file that says it is empty but is not (as /proc files do) is still bounded while read.
  auto proc = read_regular_file("/proc/self/status", 16);
  EXPECT_FALSE(proc);
  EXPECT_EQ(proc.problem.kind, Kind::too_large);
  EXPECT_TRUE(read_regular_file("/proc/self/status", 1 << 20));
}

TEST_F(RegularFiles, AnOpenedFileCanBeReachedAgainByItsDescriptorsPath) {
  fs::path file = write("a.mp3", "ID3");
  auto open = open_regular_file(file);
  ASSERT_TRUE(open);
  EXPECT_EQ(open.value->size(), 3u);
  fs::remove(file);  // gone from the folder, still the file that was checked
  auto again = read_regular_file(open.value->reopen_path(), 10);
  ASSERT_TRUE(again) << again.problem.reason;
  EXPECT_EQ(again.value->size(), 3u);
  EXPECT_EQ(::fcntl(open.value->fd(), F_GETFL) & O_NONBLOCK, 0) << "reads block as usual once open";
}

}  // namespace
}  // namespace kestrava::files
