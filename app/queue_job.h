#pragma once
// A job as the render queue carries it: a stream entry with the job's id, its job file text
// (docs/job.schema.json, every path absolute) and, once it has failed, its tries and last reason.
// Entries come from anyone who can write to the stream, so each is checked before any render.
#include <map>
#include <string>
#include <vector>

namespace kestrava::app {

inline constexpr std::size_t kMaxQueueJobBytes = 1 << 20;  // the job text, as a job file's limit
inline constexpr std::size_t kMaxQueueJobIdBytes = 128;
inline constexpr int kQueueTriesBeforeDeadLetter = 3;

struct QueueJob {
  std::string entry;               // the stream entry's id ("1700000000000-0")
  std::string id;                  // the job's own id: letters, digits, '.', '_' and '-'
  std::string text;                // the job as JSON
  std::vector<std::string> words;  // the render's command line after "render"
  std::string output;              // the video's final path
  int tries = 0;                   // failed renders so far, all with `reason`
  std::string reason;
  std::string problem;             // not empty: the entry is refused as it is, and why
};

// Reads one entry's fields. A refused entry keeps what could be read (its id, its text) with the
// problem, so it can be reported and set aside.
QueueJob read_queue_job(const std::string& entry, const std::map<std::string, std::string>& fields);

// The fields of an entry for `job_text` under `id` after `tries` failures for `reason`.
std::vector<std::string> queue_job_fields(const std::string& id, const std::string& job_text, int tries = 0,
                                          const std::string& reason = "");

// True for an id the queue takes (it is part of file and key names).
bool is_queue_job_id(const std::string& id);

}  // namespace kestrava::app
