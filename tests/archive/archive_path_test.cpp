/*
 * Tables of archive paths and what is expected for them: an empty answer from archive_path_problem
 * for a path that may be used, a telling word in the reason for one that may not, and the stem and
 * extension cut from a path.
 */
#include <gtest/gtest.h>

#include "engine/archive/archive_path.h"

namespace kestrava::archive {
namespace {

TEST(ArchivePath, OnlyRelativePathsThatStayInsideAreSafe) {
  struct Case {
    // A std::string with an explicit length keeps the case with a NUL inside at three bytes; as a
    // plain C string it would end after "a" and be accepted.
    std::string path;
    const char* problem;  // a word the reason must contain; nullptr: safe
  } cases[] = {
      {"manifest.json", nullptr},
      {"templates/Theme.json", nullptr},
      {"a/b/c/d.png", nullptr},
      {"names with spaces/ünïcode.png", nullptr},
      {"..foo/bar..", nullptr},
      {"", "empty"},
      {"/etc/passwd", "absolute"},
      {"../outside.png", ".."},
      {"textures/../../outside.png", ".."},
      {"textures/..", ".."},
      {"./textures/a.png", "'.'"},
      {"textures//a.png", "empty part"},
      {"textures/", "ends with"},
      {"C:/Windows/a.png", "drive"},
      {"textures\\..\\a.png", "backslash"},
      {std::string("a\0b", 3), "control"},
      {"a\nb", "control"},
      {std::string(1100, 'a'), "longer"},
  };
  for (const Case& c : cases) {
    std::string problem = archive_path_problem(c.path);
    if (!c.problem) {
      EXPECT_EQ(problem, "") << c.path;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << " -> " << problem;
    }
  }
}

// The stem ends at the first dot of the file name, so "Intro.anim.json" gives "Intro", but a
// leading dot does not end it. Extensions come back in lower case, and a dot in a folder name does
// not count.
TEST(ArchivePath, StemAndExtension) {
  EXPECT_EQ(archive_path_stem("fonts/Title.ttf"), "Title");
  EXPECT_EQ(archive_path_stem("animation/Intro.anim.json"), "Intro");
  EXPECT_EQ(archive_path_stem("materials/Glow"), "Glow");
  EXPECT_EQ(archive_path_stem(".hidden"), ".hidden");
  EXPECT_EQ(archive_path_extension("a/B.PNG"), ".png");
  EXPECT_EQ(archive_path_extension("a.b/c"), "");
}

}  // namespace
}  // namespace kestrava::archive
