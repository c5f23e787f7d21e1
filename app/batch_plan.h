#pragma once
// `kestrava batch`: the jobs of a JOBS.jsonl file (one job a line, as docs/job.schema.json
// describes), each turned into a render's words and its output path before any render runs.
#include <optional>
#include <string>
#include <vector>

namespace kestrava::app {

struct BatchJob {
  int line = 0;                    // in the file, from 1
  std::vector<std::string> words;  // the render's command line after "render"
  std::string output;              // where the video goes (absolute)
  std::string problem;             // not empty: the job is refused as it is, and why
};

// Reads the jobs file (a regular file of at most 16 MB, at most 10000 jobs; blank lines skipped).
// Relative paths are taken from the file's folder, outputs from `out_dir` when given; a job without
// an output gets JOBS-LINE.mp4 there. A bad job is kept with its problem so that the others run.
// Throws RenderInputError when the file itself cannot be read.
std::vector<BatchJob> plan_batch(const std::string& jobs_path, const std::optional<std::string>& out_dir);

}  // namespace kestrava::app
