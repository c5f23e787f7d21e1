/*
 * Checks and unpacks render queue entries, and builds the fields of new ones. read_queue_job goes
 * through the id, the size, the tries, the JSON, the paths and the output in turn; a failed check
 * throws, and one catch turns it into `problem`, so callers test that field. queue_job_fields
 * writes the names that read_queue_job looks up, so the two must change together.
 */
#include "app/queue_job.h"

#include <filesystem>

#include "app/job_file.h"
#include "platform/json.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;

// A worker has no folder of the submitter's to take relative paths from: they are refused.
void require_absolute(const Json& job, const std::string& source) {
  // Refuses only a non-empty relative string. Other values pass here and go on to job_words, which
  // runs next.
  auto check = [&](const Json& v, const std::string& where) {
    if (v.is_string() && !v.get<std::string>().empty() && !fs::path(v.get<std::string>()).is_absolute())
      throw std::runtime_error(source + ": " + where + ": \"" + v.get<std::string>() +
                               "\" is relative; a queued job names its files by absolute paths (kestrava submit makes them so)");
  };
  for (const char* key : {"theme", "song", "output"})
    if (job.contains(key)) check(job[key], std::string("/") + key);
  if (job.contains("photos") && job["photos"].is_array())
    for (std::size_t i = 0; i < job["photos"].size(); ++i) check(job["photos"][i], "/photos/" + std::to_string(i));
}

}  // namespace

bool is_queue_job_id(const std::string& id) {
  // The id becomes part of file names, so the two dot names are refused, and the character test
  // below keeps out path separators.
  if (id.empty() || id.size() > kMaxQueueJobIdBytes || id == "." || id == "..") return false;
  for (const char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

std::vector<std::string> queue_job_fields(const std::string& id, const std::string& job_text, int tries, const std::string& reason) {
  std::vector<std::string> f = {"id", id, "job", job_text};
  // A first try carries neither field; reading takes a missing count as 0.
  if (tries > 0) f.insert(f.end(), {"tries", std::to_string(tries), "reason", reason});
  return f;
}

QueueJob read_queue_job(const std::string& entry, const std::map<std::string, std::string>& fields) {
  QueueJob q;
  q.entry = entry;
  auto field = [&](const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  };
  // One byte over the limit is kept so that a long id still fails the length test: 500 bytes
  // become 129 and are refused.
  q.id = field("id").substr(0, kMaxQueueJobIdBytes + 1);
  q.text = field("job");
  const std::string source = "job " + (is_queue_job_id(q.id) ? q.id : "of entry " + entry);
  try {
    if (!fields.contains("id")) throw std::runtime_error("entry " + entry + ": no id field");
    if (!is_queue_job_id(q.id))
      throw std::runtime_error("entry " + entry + ": the id is not 1 to " + std::to_string(kMaxQueueJobIdBytes) +
                               " letters, digits, '.', '_' or '-'");
    if (!fields.contains("job")) throw std::runtime_error(source + ": no job field");
    if (q.text.size() > kMaxQueueJobBytes) {
      // Cut down so that a refused entry stays small when it is reported and set aside.
      q.text.resize(1024);
      throw std::runtime_error(source + ": the job is larger than a megabyte");
    }
    const std::string tries = field("tries");
    if (!tries.empty()) {
      // Three digits at most, so stoi cannot overflow; "-1" fails the digit test.
      if (tries.size() > 3 || tries.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error(source + ": tries \"" + tries.substr(0, 16) + "\" is not a small whole number");
      q.tries = std::stoi(tries);
      q.reason = field("reason").substr(0, 4096);
    }
    Json job;
    try {
      job = parse_json(q.text, 8);
    } catch (const std::exception& e) {
      throw std::runtime_error(source + ": is not JSON (" + std::string(e.what()) + ")");
    }
    if (job.is_object()) require_absolute(job, source);
    q.words = job_words(job, "/", source);
    if (!job.contains("output"))
      throw std::runtime_error(source + ": /output: missing; a queued job names where its video goes");
    q.output = job["output"].get<std::string>();
  } catch (const std::exception& e) {
    q.problem = e.what();
    // The words may already be filled when a later check fails, such as a missing output; a
    // refused entry must not carry a command line.
    q.words.clear();
  }
  return q;
}

}  // namespace kestrava::app
