// docs/first-theme.md as a new author follows it: its files are what `kestrava new-theme` writes,
// and each kind packs and renders, taking the user's photos and names, ending at its end event.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/authoring/authoring_support.h"
#include "tests/recorder/media_probe.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using recorder::testing::TempFolder;

// Follows a theme from its first files to a finished video, once for each row of kKinds. The first
// test compares the JSON that new-theme writes with the JSON shown in the docs; the second packs
// and renders both sets of files and measures the video. A fresh temporary folder per kind keeps
// the runs apart. The last test gives new-theme arguments it must refuse and checks that the disk
// is left as it was.
struct KindCase {
  const char* kind;
  const char* doc_name;  // the name the docs use
  int photos;
  double seconds;  // the video's length with that many photos
};

// The slideshow's length follows its photos: 3 s a photo and a 1 s ending.
const KindCase kKinds[] = {
    {"card", "MyCard", 2, 5},
    {"slideshow", "MySlideshow", 3, 10},
    {"text", "MyText", 0, 5},
};

// Takes the first k.photos names of a fixed list of three, so a KindCase may ask for at most 3:
// the card gets landscape.jpg and square.png, the text theme none. A kind with more photos needs a
// longer list first, or the loop reads past its end.
std::vector<std::string> render_args(const KindCase& k, const std::string& package, const std::string& video,
                                     const std::string& name) {
  std::vector<std::string> args = {"render", package, "--name", name, "-o", video, "--quiet"};
  const char* photos[] = {"landscape.jpg", "square.png", "small.jpg"};
  for (int i = 0; i < k.photos; ++i) args.push_back(sample_photo(photos[i]));
  return args;
}

TEST(FirstTheme, TheDocsShowWhatNewThemeWrites) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.kind);
    TempFolder tmp;
    // The theme has to carry the name used in the docs, because the name goes into the paths:
    // MyCard gives templates/MyCard.json, which is looked up among the docs' files below.
    const std::string dir = tmp.file(k.doc_name);
    const CommandRun made = run_kestrava({"new-theme", dir, "--kind", k.kind, "--name", k.doc_name});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto docs = first_theme_files(k.kind);
    ASSERT_FALSE(docs.empty()) << "docs/first-theme.md shows no " << k.kind << " theme";
    std::size_t json_files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      // The generic form has forward slashes on every platform, as the keys of the docs' files do.
      const std::string path = fs::relative(entry.path(), dir).generic_string();
      if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
      ++json_files;
      const auto shown = docs.find(path);
      // Must stop the test here, since the next line dereferences the iterator.
      ASSERT_NE(shown, docs.end()) << path << " is written by new-theme but not shown in docs/first-theme.md";
      // Parsing both sides compares values, so indentation and the order of keys may differ
      // between the docs and the written file.
      EXPECT_EQ(nlohmann::json::parse(shown->second), nlohmann::json::parse(read_text(entry.path().string()))) << path;
    }
    // The loop finds files the docs lack; the count finds the reverse. Every written path was
    // found in docs, so equal numbers mean the same set of files.
    EXPECT_EQ(json_files, docs.size()) << "docs/first-theme.md shows files new-theme does not write";
  }
}

TEST(FirstTheme, EachKindFromTheDocsAndFromNewThemePacksAndRenders) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.kind);
    TempFolder tmp;
    // The docs' files, with the picture and song new-theme makes (the docs say: any picture, any song).
    const std::string starter = tmp.file("starter");
    // This name also shows that an underscore and a digit are accepted, where the space in "My
    // Card" is refused further down.
    ASSERT_EQ(run_kestrava({"new-theme", starter, "--kind", k.kind, "--name", "Hochzeit_2"}).status, 0);
    const std::string from_docs = tmp.file("docs");
    write_files(from_docs, first_theme_files(k.kind));
    for (const char* media : {"textures/photo.png", "audio/song.wav"})
      if (fs::exists(fs::path(starter) / media)) {
        // copy_file does not create missing folders, and the docs' JSON files need not have
        // brought textures or audio into being.
        fs::create_directories((fs::path(from_docs) / media).parent_path());
        fs::copy_file(fs::path(starter) / media, fs::path(from_docs) / media);
      }
    for (const std::string& folder : {from_docs, starter}) {
      SCOPED_TRACE(folder);
      // Both outputs lie beside the theme folder, not in it, so the folder that gets packed holds
      // nothing but the theme.
      const std::string package = folder + ".pkg", video = folder + ".mp4";
      const CommandRun packed = run_kestrava({"pack", folder, "-o", package});
      ASSERT_EQ(packed.status, 0) << packed.err;
      // A warning leaves the exit status at 0, so the text has to be searched as well.
      EXPECT_EQ(packed.err.find("warning"), std::string::npos) << packed.err;
      const CommandRun rendered = run_kestrava(render_args(k, package, video, "Asha"));
      ASSERT_EQ(rendered.status, 0) << rendered.err;
      EXPECT_EQ(rendered.err, "");  // every photo and name was used, nothing to note
      EXPECT_NEAR(video_seconds(video), k.seconds, 0.1);
    }
  }
}

TEST(FirstTheme, NewThemeRefusesWhatItCannotWrite) {
  TempFolder tmp;
  fs::create_directories(tmp.file("full"));
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before any command runs.
  std::ofstream(tmp.file("full/notes.txt")) << "mine";
  // Cases share the folders "a" and "a b" because none of them may create one, which is checked
  // after the loop. "a b" is given without --name, so the refusal concerns the name taken from the
  // folder.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"new-theme", tmp.file("a")}, 2, "--kind is needed"},
      {{"new-theme", tmp.file("a"), "--kind", "poster"}, 2, "--kind poster: not a kind of theme"},
      {{"new-theme", tmp.file("a"), "--kind", "card", "--name", "My Card"}, 2, "--name My Card: a theme name is made of"},
      {{"new-theme", tmp.file("a b"), "--kind", "card"}, 2, "give one with --name"},
      {{"new-theme", tmp.file("full"), "--kind", "card"}, 2, "is not empty; nothing was written"},
      {{"new-theme", tmp.file("full/notes.txt"), "--kind", "card", "--name", "Notes"}, 2, "is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const CommandRun r = run_kestrava(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_text(tmp.file("full/notes.txt")), "mine");
  EXPECT_FALSE(fs::exists(tmp.file("a")));
  EXPECT_FALSE(fs::exists(tmp.file("a b")));
}

}  // namespace
}  // namespace kestrava::testing
