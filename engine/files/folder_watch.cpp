#include "engine/files/folder_watch.h"

#include <algorithm>
#include <system_error>

namespace kestrava::files {

namespace fs = std::filesystem;

FolderListing list_folder(const fs::path& folder, const FolderLimits& limits) {
  FolderListing out;
  std::error_code ec;
  // Links are not followed into other folders: the walk stays inside the folder it was given.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    out.problem = folder.string() + ": " + ec.message();
    return out;
  }
  for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      out.truncated = true;
      break;
    }
    if (out.entries.size() >= limits.max_entries) {
      out.truncated = true;
      break;
    }
    const fs::directory_entry& e = *it;
    FolderEntry f;
    f.path = e.path().lexically_relative(folder).generic_string();
    std::error_code sec;
    const fs::file_status st = e.symlink_status(sec);
    f.folder = fs::is_directory(st);
    if (f.folder && it.depth() >= limits.max_depth) {
      it.disable_recursion_pending();
      out.truncated = true;
    }
    if (!f.folder) {
      // Through a link, the file it names: saving that file is a change too.
      f.size = e.file_size(sec);
      if (sec) f.size = 0;
    }
    const auto t = e.last_write_time(sec);
    if (!sec) f.modified_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    out.entries.push_back(std::move(f));
  }
  std::sort(out.entries.begin(), out.entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
  return out;
}

FolderWatch::FolderWatch(fs::path folder, std::chrono::milliseconds interval, FolderLimits limits)
    : folder_(std::move(folder)), interval_(interval), limits_(limits), next_look_(Clock::now() + interval) {
  reported_ = list_folder(folder_, limits_);
  last_ = reported_;
}

bool FolderWatch::poll(Clock::time_point now) {
  if (now < next_look_) return false;
  const Clock::time_point began = Clock::now();
  FolderListing look = list_folder(folder_, limits_);
  // A big folder is looked at less often, so watching it never takes more than a tenth of the time.
  next_look_ = now + std::max<Clock::duration>(interval_, (Clock::now() - began) * 10);
  const bool settled = look == last_;
  last_ = std::move(look);
  if (!settled || last_ == reported_) return false;
  reported_ = last_;
  return true;
}

}  // namespace kestrava::files
