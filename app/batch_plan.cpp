/*
 * Turns a jobs file into render jobs in one pass. The text is cut at newlines, and each row that
 * isn't blank is parsed as JSON, given an output path, turned into words by job_words and checked
 * by parse_render_options. A RenderInputError raised within a row becomes that job's problem,
 * while an unreadable file or too many jobs throws and yields no plan.
 */
#include "app/batch_plan.h"

#include <filesystem>
#include <map>

#include "app/job_file.h"
#include "app/render_inputs.h"
#include "engine/files/regular_file.h"
#include "platform/json.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxJobsBytes = 16u << 20;
constexpr std::size_t kMaxJobs = 10000;

// If fs::absolute reports an error, the path is used as given. Normalising turns a/../x.mp4 and
// x.mp4 into the same text, which the duplicate check in plan_batch relies on.
fs::path absolute_of(const fs::path& p) {
  std::error_code ec;
  const fs::path a = fs::absolute(p, ec);
  return (ec ? p : a).lexically_normal();
}

}  // namespace

std::vector<BatchJob> plan_batch(const std::string& jobs_path, const std::optional<std::string>& out_dir) {
  auto bytes = files::read_regular_file(jobs_path, kMaxJobsBytes);
  if (!bytes) throw RenderInputError(jobs_path + ": " + files::problem_words(bytes.problem, "is larger than 16 MB"));
  const fs::path base = absolute_of(fs::path(jobs_path).parent_path().empty() ? fs::path(".") : fs::path(jobs_path).parent_path());
  const fs::path outputs = out_dir ? absolute_of(*out_dir) : base;
  const std::string stem = fs::path(jobs_path).stem().string();
  const std::string text(bytes.value->begin(), bytes.value->end());

  std::vector<BatchJob> jobs;
  std::map<std::string, int> line_of_output;
  int line = 0;
  // Text ending in a newline yields one last empty row, skipped as blank; `at` then passes the
  // size and ends the loop.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view row(text.data() + at, end - at);
    at = end + 1;
    ++line;
    if (row.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    if (jobs.size() == kMaxJobs) throw RenderInputError(jobs_path + ": more than " + std::to_string(kMaxJobs) + " jobs");
    BatchJob job;
    job.line = line;
    const std::string source = jobs_path + ", line " + std::to_string(line);
    try {
      Json j;
      try {
        j = parse_json(row);
      } catch (const std::exception& e) {
        throw RenderInputError(source + ": is not JSON (" + e.what() + ")");
      }
      // Outputs go under --out; a job without one is named after its line, so a rerun finds it.
      if (j.is_object()) {
        if (!j.contains("output"))
          j["output"] = (outputs / (stem + "-" + std::to_string(line) + ".mp4")).string();
        else if (j["output"].is_string() && fs::path(j["output"].get<std::string>()).is_relative())
          j["output"] = (outputs / j["output"].get<std::string>()).string();
      }
      job.words = job_words(j, base, source);
      const RenderOptions o = parse_render_options(job.words);
      job.output = absolute_of(*o.output).string();
      // Only a job whose words parsed claims its output, so one refused earlier doesn't block a
      // later line.
      if (const auto [it, fresh] = line_of_output.insert({job.output, line}); !fresh)
        throw RenderInputError(source + ": the output " + job.output + " is also line " + std::to_string(it->second) + "'s");
    } catch (const RenderInputError& e) {
      job.problem = e.what();
      // parse_render_options isn't given the source, so its messages get the prefix here.
      if (!job.problem.starts_with(source)) job.problem = source + ": " + job.problem;
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

}  // namespace kestrava::app
