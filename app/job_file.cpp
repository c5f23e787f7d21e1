/*
 * Turns a JSON job into the words of a render command line, and render options back into a job.
 * Reading goes from the file's bytes through parse_json to job_words, where a Reader checks types
 * and resolves paths. Trouble on the way is thrown as RenderInputError, with the field's path once
 * the JSON has parsed. Some strings, such as the size or a textual month, are only passed on, so
 * their meaning is left to whoever reads the words. A new field needs a place in job_fields,
 * job_words and job_text alike.
 */
#include "app/job_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/cli.h"
#include "app/render_inputs.h"
#include "engine/files/regular_file.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxJobBytes = 1 << 20;
constexpr std::size_t kMaxPhotos = 10000;
constexpr std::size_t kMaxNames = 100;

// Words the "not ..." half of a refusal. Numbers and booleans are shown by value, while strings,
// arrays and objects are named by kind only, which keeps the message short however large they are.
std::string kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float: return "the number " + v.dump();
    default: return "the number " + v.dump();
  }
}

// Holds what the checks share: the folder for relative paths and the job's name for messages. Each
// check returns a usable value or throws, so callers test nothing afterwards.
class Reader {
 public:
  Reader(const fs::path& base, std::string source) : base_(base), source_(std::move(source)) {}

  [[noreturn]] void refuse(const std::string& where, const std::string& expected, const Json& got) const {
    throw RenderInputError(source_ + ": " + where + ": expected " + expected + ", not " + kind_of(got));
  }
  std::string text(const Json& v, const std::string& where, const std::string& what) const {
    if (!v.is_string() || v.get<std::string>().empty()) refuse(where, what + " (a non-empty string)", v);
    return v.get<std::string>();
  }
  // Joins a relative path to the base by text alone, without touching the disk: base "jobs" with
  // "../a.jpg" gives "a.jpg". An absolute path is returned as written.
  std::string path(const Json& v, const std::string& where, const std::string& what) const {
    const fs::path p = text(v, where, what);
    return p.is_absolute() ? p.string() : (base_ / p).lexically_normal().string();
  }
  std::vector<std::string> list(const Json& v, const std::string& where, const std::string& what, const std::string& items,
                                std::size_t most, bool paths) const {
    if (!v.is_array()) refuse(where, "an array of " + items, v);
    // Checked before any item is read, so an oversized array costs no copying.
    if (v.size() > most) throw RenderInputError(source_ + ": " + where + ": more than " + std::to_string(most) + " " + items);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Items are numbered from 0, so the third photo is reported as "/photos/2".
      const std::string at = where + "/" + std::to_string(i);
      out.push_back(paths ? path(v[i], at, what) : text(v[i], at, what));
    }
    return out;
  }
  int whole(const Json& v, const std::string& where, int lo, int hi) const {
    const std::string expected = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    // The JSON type decides, not the value: 5 passes, but 5.0 is a float and is refused.
    if (!v.is_number_integer() && !v.is_number_unsigned()) refuse(where, expected, v);
    // An unsigned value too big for 64 signed bits wraps to a negative one, 18446744073709551615
    // to -1. The range check then refuses it because the lower bounds in use are 1 or more.
    const auto n = v.get<std::int64_t>();
    if (n < lo || n > hi) refuse(where, expected, v);
    return static_cast<int>(n);
  }

 private:
  fs::path base_;
  std::string source_;
};

}  // namespace

const std::vector<std::string>& job_fields() {
  static const std::vector<std::string> fields = {"theme", "template", "photos",    "song",   "songStart", "songLoop",
                                                  "names", "day",      "month",     "watermark", "output",    "size", "bitrate"};
  return fields;
}

// Writes the theme and only those other options that are set, so what was left to a default stays
// that way when the job is read back.
std::string job_text(const RenderOptions& o) {
  auto full = [](const std::string& p) {
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec);
    // If the absolute path cannot be found, the path is kept as given.
    return ec ? p : a.lexically_normal().string();
  };
  static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
  Json job = Json::object();
  job["theme"] = full(o.package);
  if (o.template_name) job["template"] = *o.template_name;
  if (!o.photos.empty()) {
    job["photos"] = Json::array();
    for (const std::string& p : o.photos) job["photos"].push_back(full(p));
  }
  if (o.song) job["song"] = full(*o.song);
  if (o.song_start) job["songStart"] = *o.song_start;
  // Only false is written; a missing field makes job_words add no word, which means looping.
  if (o.song_no_loop) job["songLoop"] = false;
  if (!o.names.empty()) job["names"] = o.names;
  if (o.day) job["day"] = *o.day;
  // The clamp keeps the index inside the table: 0 gives January and 13 gives December.
  if (o.month) job["month"] = months[std::clamp(*o.month, 1, 12) - 1];
  if (o.watermark) job["watermark"] = *o.watermark;
  if (o.output) job["output"] = full(*o.output);
  if (o.size) job["size"] = std::to_string(o.size->width) + "x" + std::to_string(o.size->height);
  if (o.bit_rate) job["bitrate"] = *o.bit_rate;
  return job.dump(2) + "\n";
}

// Ignores case, so "A.JSON" counts. A file named just ".json" does not, since a leading dot starts
// a name and not an extension.
bool is_job_file_name(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  // tolower is undefined for negative values, which a plain char may hold.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".json";
}

std::vector<std::string> job_words(const Json& job, const fs::path& base, const std::string& source) {
  const Reader r(base, source);
  // Has to come first: the key loop and the lookups below rely on an object.
  if (!job.is_object()) r.refuse("/", "an object with the video's choices", job);
  // Unknown keys are refused before any field is read, so a misspelt optional field is reported
  // and not silently dropped.
  for (const auto& [key, value] : job.items()) {
    if (std::find(job_fields().begin(), job_fields().end(), key) != job_fields().end()) continue;
    const std::string near = cli::closest(key, job_fields());
    std::string known;
    for (const std::string& f : job_fields()) known += (known.empty() ? "" : ", ") + f;
    throw RenderInputError(source + ": /" + key + ": no such field" + (near.empty() ? "" : " (did you mean " + near + "?)") +
                           "; a job has " + known);
  }
  if (!job.contains("theme")) throw RenderInputError(source + ": /theme: missing; a job names its theme package");
  // The theme must be the first word, with the photos right behind it in their order; options
  // follow as name and value in separate words.
  std::vector<std::string> words = {r.path(job["theme"], "/theme", "a theme package's path")};
  if (job.contains("photos")) {
    const auto photos = r.list(job["photos"], "/photos", "a photo's path", "photos' paths", kMaxPhotos, true);
    words.insert(words.end(), photos.begin(), photos.end());
  }
  auto option = [&](const char* name, std::string value) { words.insert(words.end(), {name, std::move(value)}); };
  if (job.contains("template")) option("--template", r.text(job["template"], "/template", "a template's name"));
  if (job.contains("song")) option("--song", r.path(job["song"], "/song", "a song's path"));
  if (job.contains("songStart")) {
    const Json& v = job["songStart"];
    if (v.is_string()) {
      option("--song-start", v.get<std::string>());
    } else if (v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= 0 && v.get<double>() <= 3600) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", v.get<double>());
      option("--song-start", text);
    } else {
      r.refuse("/songStart", "seconds from 0 to 3600 or a time such as \"1:05\"", v);
    }
  }
  if (job.contains("songLoop")) {
    if (!job["songLoop"].is_boolean()) r.refuse("/songLoop", "true or false", job["songLoop"]);
    if (!job["songLoop"].get<bool>()) words.push_back("--song-no-loop");
  }
  if (job.contains("names"))
    for (const std::string& n : r.list(job["names"], "/names", "a name", "names", kMaxNames, false)) option("--name", n);
  if (job.contains("day")) option("--day", std::to_string(r.whole(job["day"], "/day", 1, 31)));
  if (job.contains("month")) {
    const Json& v = job["month"];
    // A string goes on as it is, while a number must be from 1 to 12.
    option("--month", v.is_string() ? v.get<std::string>() : std::to_string(r.whole(v, "/month", 1, 12)));
  }
  if (job.contains("watermark")) option("--watermark", r.text(job["watermark"], "/watermark", "the watermark's name"));
  if (job.contains("output")) option("--output", r.path(job["output"], "/output", "the video's path"));
  if (job.contains("size")) option("--size", r.text(job["size"], "/size", "the video's size such as \"1080x1920\""));
  if (job.contains("bitrate")) {
    const Json& v = job["bitrate"];
    if (v.is_string()) option("--bitrate", v.get<std::string>());
    else option("--bitrate", std::to_string(r.whole(v, "/bitrate", 100000, 240000000)));
  }
  return words;
}

std::vector<std::string> read_job_file(const std::string& path) {
  auto bytes = files::read_regular_file(path, kMaxJobBytes);
  if (!bytes) throw RenderInputError("job " + path + ": " + files::problem_words(bytes.problem, "is larger than a megabyte"));
  const std::string text(bytes.value->begin(), bytes.value->end());
  Json job;
  try {
    job = parse_json(text);
  } catch (const std::exception& e) {
    throw RenderInputError("job " + path + ": is not JSON (" + e.what() + ")");
  }
  // A bare file name has no parent folder, so its paths are taken from the current one.
  const fs::path folder = fs::path(path).parent_path();
  return job_words(job, folder.empty() ? fs::path(".") : folder, "job " + path);
}

}  // namespace kestrava::app
