// Job files as `kestrava render JOB.json` reads them: the choices they hold, paths taken from the
// job's folder, the command line's options over the job's, and every way a job can be wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/job_file.h"
#include "app/render_inputs.h"
#include "tests/recorder/media_probe.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using app::RenderInputError;
using app::RenderOptions;
using app::parse_render_options;
using recorder::testing::TempFolder;

// Puts job files into a temporary folder, gives their paths to parse_render_options() as a command
// line would, and checks the RenderOptions that come back or the message of the RenderInputError
// thrown. write() creates the file with its parent folders and returns its path, ready to be the
// first argument, while refusal() turns the exception into text that tables can compare. Nothing
// is rendered, so the themes, photos and songs named in the jobs need not exist. The last two
// tests compare the reader with docs/job.schema.json and with the job text the program prints
// itself.
std::string write(const TempFolder& f, const std::string& name, const std::string& text) {
  fs::create_directories(fs::path(f.file(name)).parent_path());
  std::ofstream(f.file(name)) << text;
  return f.file(name);
}

// Gives the message the user would see. A call that throws nothing gives "(accepted)", which
// matches no expected message, so a bad job that is let through fails its row. Exceptions of other
// types are not caught here and fail the test.
std::string refusal(const std::vector<std::string>& args) {
  try {
    parse_render_options(args);
  } catch (const RenderInputError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(JobFile, HoldsEveryChoiceWithPathsFromItsOwnFolder) {
  TempFolder f;
  // The file sits one folder down, in jobs/, so that paths taken from the job's folder differ from
  // paths taken from the folder above it.
  const std::string job = write(f, "jobs/card.json", R"({
    "theme": "../themes/card.pkg", "template": "CardTheme", "photos": ["a.jpg", "/abs/b.png"],
    "song": "songs/s.mp3", "songStart": "1:05", "songLoop": false, "names": ["Asha", "Ravi"],
    "day": 5, "month": "June", "watermark": "The Raos", "output": "out/card.mp4",
    "size": "1080x1920", "bitrate": "8M"})");
  // Run from elsewhere: the job's paths do not follow the current folder.
  const RenderOptions o = parse_render_options({job});
  const std::string jobs = f.path() + "/jobs/";
  // The expected path has no ".." left in it: jobs/../themes/card.pkg is reduced to
  // themes/card.pkg.
  EXPECT_EQ(o.package, f.path() + "/themes/card.pkg");
  EXPECT_EQ(o.template_name, "CardTheme");
  // A relative path gets the job's folder in front, while an absolute one such as /abs/b.png stays
  // as written.
  EXPECT_EQ(o.photos, (std::vector<std::string>{jobs + "a.jpg", "/abs/b.png"}));
  EXPECT_EQ(o.song, jobs + "songs/s.mp3");
  // "1:05" is 1 * 60 + 5 = 65 seconds.
  EXPECT_EQ(o.song_start, 65.0);
  // The field and the option have opposite senses: songLoop false becomes song_no_loop true.
  EXPECT_TRUE(o.song_no_loop);
  EXPECT_EQ(o.names, (std::vector<std::string>{"Asha", "Ravi"}));
  EXPECT_EQ(o.day, 5);
  EXPECT_EQ(o.month, 6);
  EXPECT_EQ(o.watermark, "The Raos");
  EXPECT_EQ(o.output, jobs + "out/card.mp4");
  EXPECT_EQ(o.size, (VideoSize{1080, 1920}));
  // M is a decimal million, so "8M" is 8 * 1000000 and not 8 * 1048576.
  EXPECT_EQ(o.bit_rate, 8000000);
  // Numbers where a job may give them.
  const RenderOptions n = parse_render_options({write(f, "n.json", R"({"theme": "t.pkg", "songStart": 12.5, "month": 11, "bitrate": 4000000})")});
  EXPECT_EQ(n.song_start, 12.5);
  EXPECT_EQ(n.month, 11);
  EXPECT_EQ(n.bit_rate, 4000000);
  // A choice the job leaves out stays unset rather than being filled with a default, so later code
  // can tell "not given" from a given value.
  EXPECT_FALSE(n.size);
  EXPECT_FALSE(n.output);
  EXPECT_TRUE(n.photos.empty());
}

TEST(JobFile, TheCommandLinesOptionsReplaceTheJobs) {
  TempFolder f;
  // The two lists have two entries each so that replacing can be told from adding: a single --name
  // has to leave one name, not three.
  const std::string job = write(f, "job.json", R"({"theme": "t.pkg", "photos": ["a.jpg", "b.jpg"], "names": ["Asha", "Ravi"],
    "day": 5, "watermark": "The Raos", "output": "card.mp4", "songLoop": false})");
  struct Case {
    std::vector<std::string> args;
    // Lambdas convert to a plain function pointer only when they capture nothing, so the temporary
    // folder is handed in as an argument.
    void (*check)(const RenderOptions&, const std::string& folder);
  } cases[] = {
      {{"--name", "Mira"}, [](const RenderOptions& o, const std::string&) { EXPECT_EQ(o.names, std::vector<std::string>{"Mira"}); }},
      {{"c.jpg"}, [](const RenderOptions& o, const std::string&) { EXPECT_EQ(o.photos, std::vector<std::string>{"c.jpg"}); }},
      {{"-o", "x.mp4"}, [](const RenderOptions& o, const std::string&) { EXPECT_EQ(o.output, "x.mp4"); }},
      {{"--day=7", "--month", "jan"}, [](const RenderOptions& o, const std::string&) {
         EXPECT_EQ(o.day, 7);
         EXPECT_EQ(o.month, 1);
       }},
      {{"--no-watermark"}, [](const RenderOptions& o, const std::string&) {
         // The option has two effects: it removes the name the job gave and sets a flag of its
         // own, which tells a watermark turned down from one never mentioned.
         EXPECT_FALSE(o.watermark);
         EXPECT_TRUE(o.no_watermark);
       }},
      {{"--watermark", "Mira"}, [](const RenderOptions& o, const std::string&) { EXPECT_EQ(o.watermark, "Mira"); }},
      // What the command line leaves alone stays the job's.
      {{"-q"}, [](const RenderOptions& o, const std::string& folder) {
         EXPECT_TRUE(o.quiet);
         EXPECT_EQ(o.names, (std::vector<std::string>{"Asha", "Ravi"}));
         EXPECT_EQ(o.photos, (std::vector<std::string>{folder + "/a.jpg", folder + "/b.jpg"}));
         EXPECT_EQ(o.day, 5);
         // The job's output has its folder in front, while the "-o" row above keeps x.mp4 just as
         // it was typed: option paths do not follow the job's folder.
         EXPECT_EQ(o.output, folder + "/card.mp4");
         EXPECT_TRUE(o.song_no_loop);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // The job's path comes first and the row's arguments after it, as in `kestrava render JOB.json
    // --name Mira`.
    std::vector<std::string> args = {job};
    args.insert(args.end(), c.args.begin(), c.args.end());
    c.check(parse_render_options(args), f.path());
  }
  // The job's day and an option's bad one: the option's is checked, and named as the option.
  EXPECT_EQ(refusal({job, "--day", "40"}), "--day: \"40\" is not a whole number from 1 to 31");
}

TEST(JobFile, AJobThatDoesNotMatchTheFormatIsRefusedWithTheFieldsPath) {
  TempFolder f;
  // Exists, but as a folder, so that its message can be told from the one for a missing file.
  fs::create_directories(f.file("folder.json"));
  // 2 << 20 is 2097152 letters, about twice the limit. The text is valid JSON with a theme, so its
  // size is the one thing to refuse.
  write(f, "huge.json", "{\"theme\": \"" + std::string(2 << 20, 'a') + "\"}");
  // The brackets are balanced, so depth is the only thing wrong. With 256 levels allowed, the
  // bracket at column 257 is the first one too many, which is the column the message names.
  write(f, "deep.json", std::string(100000, '[') + std::string(100000, ']'));
  struct Case {
    // An empty text means that the loop writes no file: deep.json, huge.json and folder.json were
    // made above, and missing.json must not exist.
    std::string name, text, says;
  } cases[] = {
      {"photo.json", R"({"theme": "t.pkg", "photos": ["a.jpg", 3]})", "/photos/1: expected a photo's path (a non-empty string), not the number 3"},
      {"photos.json", R"({"theme": "t.pkg", "photos": "a.jpg"})", "/photos: expected an array of photos' paths, not a string"},
      {"names.json", R"({"theme": "t.pkg", "names": ["Asha", ""]})", "/names/1: expected a name (a non-empty string), not a string"},
      {"no-theme.json", R"({"photos": []})", "/theme: missing; a job names its theme package"},
      {"theme.json", R"({"theme": true})", "/theme: expected a theme package's path (a non-empty string), not true"},
      {"day.json", R"({"theme": "t.pkg", "day": 40})", "/day: expected a whole number from 1 to 31, not the number 40"},
      {"day-text.json", R"({"theme": "t.pkg", "day": "5"})", "/day: expected a whole number from 1 to 31, not a string"},
      {"month.json", R"({"theme": "t.pkg", "month": 13})", "/month: expected a whole number from 1 to 12, not the number 13"},
      {"start.json", R"({"theme": "t.pkg", "songStart": -3})", "/songStart: expected seconds from 0 to 3600 or a time such as \"1:05\", not the number -3"},
      {"loop.json", R"({"theme": "t.pkg", "songLoop": "no"})", "/songLoop: expected true or false, not a string"},
      {"mark.json", R"({"theme": "t.pkg", "watermark": null})", "/watermark: expected the watermark's name (a non-empty string), not null"},
      {"field.json", R"({"theme": "t.pkg", "nmaes": ["Asha"]})", "/nmaes: no such field (did you mean names?); a job has theme, template, photos"},
      {"array.json", R"(["t.pkg"])", "/: expected an object with the video's choices, not an array"},
      {"text.json", "theme: t.pkg", "is not JSON"},
      {"deep.json", "", "is not JSON (parse error at line 1, column 257: arrays and objects nest deeper than 256 levels)"},
      {"huge.json", "", "is larger than a megabyte"},
      {"folder.json", "", "is a folder, not a file"},
      {"missing.json", "", "no such file"},
      // The job's values pass the options' own checks.
      {"month-name.json", R"({"theme": "t.pkg", "month": "Juny"})", "--month: \"Juny\" is neither a month's English name"},
      {"start-text.json", R"({"theme": "t.pkg", "songStart": "soon"})", "--song-start: \"soon\" is not a time into the song"},
      {"size.json", R"({"theme": "t.pkg", "size": 1080})", "/size: expected the video's size such as \"1080x1920\" (a non-empty string), not the number 1080"},
      {"size-odd.json", R"({"theme": "t.pkg", "size": "1081x1920"})", "--size: 1081x1920 has an odd side"},
      {"bitrate.json", R"({"theme": "t.pkg", "bitrate": 50})", "/bitrate: expected a whole number from 100000 to 240000000, not the number 50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.text.empty() ? f.file(c.name) : write(f, c.name, c.text);
    const std::string said = refusal({path});
    // A value that reaches an option's own check is reported under the option's name, so an
    // expected text beginning with "--" is compared as it stands. The others get the job's path in
    // front: "/day: ..." becomes "job PATH: /day: ...". Some rows give just the beginning of a
    // message, hence starts_with.
    EXPECT_TRUE(said.starts_with(c.says.starts_with("--") ? c.says : "job " + path + ": " + c.says)) << said;
  }
}

// The schema in docs/ and the reader agree: the same fields, and a job using each is read.
TEST(JobFile, TheSchemaListsTheFieldsTheReaderTakes) {
  std::ifstream in(std::string(KESTRAVA_SOURCE_DIR) + "/docs/job.schema.json");
  const Json schema = Json::parse(in);
  std::vector<std::string> described;
  for (const auto& [name, _] : schema["properties"].items()) described.push_back(name);
  std::vector<std::string> read = app::job_fields();
  // The order of fields means nothing in either list, so both are sorted first. A field added to
  // the reader but not to the schema, or the other way round, then shows up as a difference.
  std::sort(described.begin(), described.end());
  std::sort(read.begin(), read.end());
  EXPECT_EQ(described, read);
  // Matches the reader, which refuses no-theme.json above and accepts a job with a theme and no
  // photos, names or output.
  EXPECT_EQ(schema["required"], Json::array({"theme"}));
  // The schema has to be as strict as the reader, which refuses unknown fields such as "nmaes".
  EXPECT_EQ(schema["additionalProperties"], false);
}

// --print-job writes a job that reads back as the same choices.
TEST(JobFile, APrintedJobReadsBackAsTheSameChoices) {
  TempFolder f;
  const RenderOptions o = parse_render_options({"t.pkg", "a.jpg", "sub/b.jpg", "--song", "s.mp3", "--song-start", "0:07.5",
                                                "--song-no-loop", "--name", "Asha", "--name", "रवि", "--day", "5", "--month",
                                                "jun", "--watermark", "The Raos", "--template", "CardTheme", "-o", "v.mov",
                                                "--size", "1080x1920", "--bitrate", "6M"});
  // The job is saved in the temporary folder and not in the current one, so a path printed as
  // relative would come back pointing into the wrong folder.
  const std::string job = write(f, "printed.json", app::job_text(o));
  const RenderOptions back = parse_render_options({job});
  // Resolves against the test's own current folder, the one the paths in the argument list above
  // were relative to.
  auto full = [](const std::string& p) { return fs::absolute(p).lexically_normal().string(); };
  EXPECT_EQ(back.package, full("t.pkg"));
  EXPECT_EQ(back.photos, (std::vector<std::string>{full("a.jpg"), full("sub/b.jpg")}));
  EXPECT_EQ(back.song, full("s.mp3"));
  // "0:07.5" is 0 * 60 + 7.5 seconds; the fraction has to survive being printed and read again.
  EXPECT_EQ(back.song_start, 7.5);
  EXPECT_TRUE(back.song_no_loop);
  // One of the names is in Devanagari, so this also checks that UTF-8 text comes through the
  // printed JSON unchanged.
  EXPECT_EQ(back.names, o.names);
  EXPECT_EQ(back.day, 5);
  EXPECT_EQ(back.month, 6);
  EXPECT_EQ(back.watermark, "The Raos");
  EXPECT_EQ(back.template_name, "CardTheme");
  EXPECT_EQ(back.output, full("v.mov"));
  EXPECT_EQ(back.size, (VideoSize{1080, 1920}));
  EXPECT_EQ(back.bit_rate, 6000000);
}

}  // namespace
}  // namespace kestrava::testing
