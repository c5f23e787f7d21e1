// `kestrava batch` as a user runs it: several renders at a time, a bad job that stops no other,
// the report, and a batch killed half-way that a second run finishes without rendering a video twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "tests/recorder/media_probe.h"
#include "tests/support/run_kestrava.h"
#include "tests/support/short_theme.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using recorder::testing::TempFolder;
using recorder::testing::run_command;
using recorder::testing::shell_quote;
using Json = nlohmann::json;

// Runs the kestrava executable on JSON-lines job files in a temporary folder, then checks the exit
// status, both output streams, the report and the videos on disk. Job lines are built on a
// shortened theme from job_theme(), batch() runs them to the end, and plays_to_the_end() has
// ffmpeg and a probe judge the results. The kill test starts its first run with fork and exec, as
// it needs a process id to signal, and goes back to batch() for the run that resumes. Inode
// numbers noted between those two runs tell a kept video from one rendered again.
const std::string kExe = KESTRAVA_EXE;
const std::string kThemes = KESTRAVA_THEMES_DIR;
const std::string kPhotos = std::string(KESTRAVA_BINARY_DIR) + "/sample-photos/";

// The jobs render the text theme cut to 2 s: a batch's scheduling, failures and resuming do not
// depend on how long each video is, only on it taking long enough to be caught mid-render.
constexpr double kJobSeconds = 2;
// 60 frames over 2 s is 30 frames a second; change this together with kJobSeconds, as the report's
// frame count must equal it exactly.
constexpr int kJobFrames = 60;
// The function-local static is built on the first call and shared by later ones, so the theme is
// cut once per test process, and not at all when no test asks for it.
const std::string& job_theme() {
  static const std::string package = short_theme(kExe, KESTRAVA_SOURCE_DIR, "text", kJobSeconds);
  return package;
}

// Takes args by value, so putting the subcommand in front leaves the caller's list alone. The
// command runs in the test's folder, which is why tests can write plain names such as jobs.jsonl.
CommandRun batch(std::vector<std::string> args, const TempFolder& f) {
  args.insert(args.begin(), "batch");
  return run_kestrava(args, RunOptions().in(f.path()));
}

// Decodes to the end without an error, and lasts the job theme's length.
bool plays_to_the_end(const std::string& video) {
  int code = 0;
  // With -v error ffmpeg prints nothing but errors, and 2>&1 brings them into the captured text.
  // It can report a damaged stream and still exit with 0, so a printed line counts as failure too.
  // The null output decodes everything without writing a file.
  const std::string errors = run_command("ffmpeg -v error -i " + shell_quote(video) + " -f null - 2>&1", &code);
  if (code != 0 || !errors.empty()) return false;
  const Json p = recorder::testing::probe(video);
  // The contains() check has to come first: p is const, and operator[] on a const Json is
  // undefined for a missing key. The duration arrives as text, hence stod; 2.05 s passes, a video
  // cut off at 1.8 s does not.
  return p.contains("format") && std::abs(std::stod(p["format"]["duration"].get<std::string>()) - kJobSeconds) < 0.1;
}

// A missing or malformed file makes parse throw, which fails the calling test at once.
Json read_json(const std::string& path) {
  std::ifstream in(path);
  return Json::parse(in);
}

// Goes by the leading dot alone and does not ask whether the entry is a folder, so a test must not
// put hidden files of its own where it calls this.
std::vector<std::string> work_folders(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(".")) out.push_back(e.path().filename().string());
  return out;
}

TEST(Batch, EightJobsThreeAtATimeOneBadOneNoticed) {
  TempFolder f;
  // The folder given to --out has to exist beforehand; the last test here expects a missing one to
  // be refused.
  fs::create_directories(f.file("videos"));
  fs::copy_file(kPhotos + "not-a-photo.jpg", f.file("broken.jpg"));
  std::ofstream jobs(f.file("jobs.jsonl"));
  for (int i = 1; i <= 8; ++i) {
    Json job = {{"theme", job_theme()}, {"names", {"Name " + std::to_string(i)}}};
    // Replaces the whole job, names included, whereas the two lines below change a single field of
    // the common one.
    if (i == 5) job = {{"theme", kThemes + "/card.pkg"}, {"photos", {"broken.jpg"}}};
    if (i == 7) job["names"] = {"A", "B", "C"};  // one more than the theme's lines: a warning
    if (i == 2) job["output"] = "second.mp4";
    jobs << job.dump() << "\n";
  }
  // Closing flushes the lines to disk; the command is another process and could otherwise read a
  // short file.
  jobs.close();
  const CommandRun r = batch({"jobs.jsonl", "-j", "3", "--threads", "1", "--out", "videos", "--report", "report.json"}, f);
  // One failed job is enough for status 1, even though the other seven videos were made.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("kestrava batch: line 5: photo " + f.file("broken.jpg") + ": cannot be read as a photo"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("kestrava batch: 7 done, 0 skipped (complete already), 1 failed in "), std::string::npos) << r.err;
  // Never more than three renders on the board at once.
  std::istringstream lines(r.err);
  // The progress text comes in blocks, a row for each running render and then a total line. Three
  // rows take shown to 1, 2, 3, the total sets it back to 0, and most keeps the 3.
  int shown = 0, most = 0;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, std::regex(R"(line \d: +\d+%, \d+/\d+ frames, .*)"))) most = std::max(most, ++shown);
    if (line.starts_with("total: ")) shown = 0;
  }
  // At least two shows that renders really overlapped, at most three that -j held. Three is not
  // demanded, as short jobs need not all be visible in the same block.
  EXPECT_GE(most, 2) << r.err;
  EXPECT_LE(most, 3) << r.err;

  const Json report = read_json(f.file("report.json"));
  ASSERT_EQ(report["jobs"].size(), 8u) << report.dump(2);
  EXPECT_EQ(report["done"], 7);
  EXPECT_EQ(report["failed"], 1);
  for (const Json& job : report["jobs"]) {
    const int line = job["line"];
    SCOPED_TRACE("line " + std::to_string(line));
    const std::string output = f.path() + "/videos/" + (line == 2 ? "second.mp4" : "jobs-" + std::to_string(line) + ".mp4");
    EXPECT_EQ(job["output"], output);
    if (line == 5) {
      EXPECT_EQ(job["status"], "failed");
      EXPECT_TRUE(job["error"].get<std::string>().starts_with("photo " + f.file("broken.jpg") + ": cannot be read as a photo"));
      EXPECT_FALSE(fs::exists(output));
      continue;
    }
    EXPECT_EQ(job["status"], "done");
    EXPECT_EQ(job["frames"], kJobFrames);
    EXPECT_GT(job["seconds"].get<double>(), 0);
    // 10 << 20 is 10485760 bytes, a low floor that shows a real measurement was taken.
    EXPECT_GT(job["peakMemoryBytes"].get<std::int64_t>(), 10 << 20);
    EXPECT_EQ(job["warnings"], line == 7 ? Json::array({"the text theme has 2 name lines; the name \"C\" is not shown"})
                                         : Json::array());
    EXPECT_TRUE(plays_to_the_end(output));
    EXPECT_NE(r.out.find(output + "\n"), std::string::npos) << r.out;
  }
  EXPECT_EQ(work_folders(f.file("videos")), std::vector<std::string>{});
}

TEST(Batch, KilledHalfWayASecondRunFinishesTheRestAndRendersNoneTwice) {
  TempFolder f;
  std::ofstream jobs(f.file("jobs.jsonl"));
  for (int i = 1; i <= 6; ++i) jobs << Json({{"theme", job_theme()}, {"names", {"N" + std::to_string(i)}}}).dump() << "\n";
  jobs.close();
  auto videos = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(f.path()))
      if (e.path().extension() == ".mp4") out.push_back(e.path().string());
    // directory_iterator gives entries in no set order; sorting makes first.front() below a
    // definite file.
    std::sort(out.begin(), out.end());
    return out;
  };

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // _exit is reached only when exec fails, and keeps the child from running on as a second copy of
  // the test program. The parent would then see a normal exit with 127 and stop at the WIFSIGNALED
  // check.
  if (pid == 0) {
    ::chdir(f.path().c_str());
    ::freopen("/dev/null", "w", stderr);
    ::freopen("/dev/null", "w", stdout);
    ::execl(kExe.c_str(), kExe.c_str(), "batch", "jobs.jsonl", "-j", "2", "--threads", "1", nullptr);
    ::_exit(127);
  }
  // Two finished videos give the second run something to skip. The deadline keeps a batch that
  // makes none from hanging the test; the count of at least two below then fails it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (videos().size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Fails if the batch had ended by itself before the signal, since nothing would have been
  // interrupted.
  ASSERT_TRUE(WIFSIGNALED(status));
  // The renders it had running stop by themselves and take their work folders with them.
  const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // SIGKILL cannot be caught, so the batch had no chance to clean up itself; hence the wait, which
  // ends as soon as no dot entry is left.
  while (!work_folders(f.path()).empty() && std::chrono::steady_clock::now() < settled)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(work_folders(f.path()), std::vector<std::string>{});
  // Listed after the wait, as a render still running could otherwise add a video that this list
  // lacks.
  const std::vector<std::string> first = videos();
  ASSERT_GE(first.size(), 2u);
  ASSERT_LT(first.size(), 6u) << "the batch was not killed half-way";
  std::map<std::string, ino_t> inode;
  for (const std::string& v : first) {
    EXPECT_TRUE(plays_to_the_end(v)) << v << " was left half-made";
    struct stat st {};
    ::stat(v.c_str(), &st);
    // A file left alone keeps its inode number, while a new file put in its place brings another,
    // so this notices a second render even if the bytes are the same.
    inode[v] = st.st_ino;
  }

  const CommandRun again = batch({"jobs.jsonl", "-j", "2", "--threads", "1", "--report", "report.json"}, f);
  EXPECT_EQ(again.status, 0) << again.err;
  const Json report = read_json(f.file("report.json"));
  // The two counts have to add up to six: with two videos left by the first run, 2 are skipped and
  // 4 done.
  EXPECT_EQ(report["skipped"], static_cast<int>(first.size()));
  EXPECT_EQ(report["done"], 6 - static_cast<int>(first.size()));
  EXPECT_EQ(videos().size(), 6u);
  for (const Json& job : report["jobs"]) {
    const std::string output = job["output"];
    // Asked with count(), as operator[] would insert an entry for a path that was not there.
    const bool was_there = inode.count(output) > 0;
    EXPECT_EQ(job["status"], was_there ? "skipped" : "done") << output;
    EXPECT_TRUE(plays_to_the_end(output)) << output;
    struct stat st {};
    ::stat(output.c_str(), &st);
    if (was_there) {
      EXPECT_EQ(st.st_ino, inode[output]) << output << " was rendered again";
    }
  }
  // --force renders a complete one again.
  std::ofstream(f.file("one.jsonl")) << Json({{"theme", job_theme()}, {"output", first.front()}}).dump() << "\n";
  const CommandRun forced = batch({"one.jsonl", "--threads", "2", "--force", "-q"}, f);
  EXPECT_EQ(forced.status, 0) << forced.err;
  // -q does not silence the closing summary, so it can still be searched for here.
  EXPECT_NE(forced.err.find("kestrava batch: 1 done, 0 skipped"), std::string::npos) << forced.err;
  struct stat st {};
  ::stat(first.front().c_str(), &st);
  EXPECT_NE(st.st_ino, inode[first.front()]);
  EXPECT_TRUE(plays_to_the_end(first.front()));
}

TEST(Batch, BadCommandLinesAndJobsFilesAreNamed) {
  TempFolder f;
  // Blank lines hold no job, so this file is a valid batch with nothing to do and ends with status
  // 0.
  std::ofstream(f.file("empty.jsonl")) << "\n\n";
  std::ofstream(f.file("two.jsonl")) << Json({{"theme", "t.pkg"}, {"output", "same.mp4"}}).dump() << "\n"
                                    << Json({{"theme", "u.pkg"}, {"output", "same.mp4"}}).dump() << "\nnot json\n";
  struct Case {
    std::vector<std::string> args;
    // 2 for a command line that cannot be carried out, a missing jobs file included; 1 when the
    // jobs inside the file are wrong.
    int status;
    std::string says;
  } cases[] = {
      {{}, 2, "kestrava batch: name the jobs file (JOBS.jsonl)\n"},
      {{"missing.jsonl"}, 2, "kestrava batch: missing.jsonl: no such file\n"},
      {{"empty.jsonl", "-j", "0"}, 2, "kestrava batch: --jobs: \"0\" is not a whole number from 1 to 64\n"},
      {{"empty.jsonl", "--out", "nowhere"}, 2, "kestrava batch: --out nowhere: no such folder\n"},
      {{"empty.jsonl", "--jbos", "2"}, 2, "kestrava batch: unknown option \"--jbos\" (did you mean --jobs?)\n"},
      {{"empty.jsonl"}, 0, "kestrava batch: 0 done, 0 skipped (complete already), 0 failed in 0:00\n"},
      {{"two.jsonl", "-q"}, 1,
       "kestrava batch: two.jsonl, line 2: the output " + f.file("same.mp4") + " is also line 1's\n"
       "kestrava batch: two.jsonl, line 3: is not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const CommandRun r = batch(c.args, f);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Standard output is for the paths of finished videos, so it stays empty in all these cases.
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace kestrava::testing
