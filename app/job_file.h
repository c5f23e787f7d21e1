#pragma once
// A video as a file: the choices of one render (theme, photos, song, names, date, watermark,
// output) as a JSON object, read by `kestrava render JOB.json` and, one a line, by `kestrava batch`.
// docs/job.schema.json describes the format; paths are relative to the job's own folder.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.h"

namespace kestrava::app {

// The job's fields in the order the format lists them.
const std::vector<std::string>& job_fields();

// The render's command-line words the job stands for ("THEME", "PHOTO"..., "--song", "F", ...).
// `source` names the job in messages ("job a.json", "jobs.jsonl, line 3"); relative paths are
// taken from `base`. Throws RenderInputError naming the field's path and what was expected.
std::vector<std::string> job_words(const Json& job, const std::filesystem::path& base, const std::string& source);

// Reads the job file at `path` (a regular file of at most a megabyte) and returns its words.
std::vector<std::string> read_job_file(const std::string& path);

struct RenderOptions;
// The job `o` describes, as a job file holds it (paths made absolute, so it reads from anywhere).
std::string job_text(const RenderOptions& o);

// A job file's name: it ends in .json.
bool is_job_file_name(const std::string& path);

}  // namespace kestrava::app
