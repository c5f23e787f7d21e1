#pragma once
// `kestrava render`'s hidden work folder beside the output: the recorder writes there, so the
// finished video reaches the output path by a rename. It holds a lock while the render runs; a
// later render removes the folders of killed runs (unlocked) it finds.
#include <filesystem>
#include <string>

namespace kestrava::app {

class WorkFolder {
 public:
  // Sweeps killed runs' folders from `beside`, then makes and locks a fresh one there with the
  // subfolders "data", "videos", "recordings" and "media". Throws RenderInputError naming the
  // folder when it cannot.
  explicit WorkFolder(const std::filesystem::path& beside);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Moves the finished file `file` out of the work folder to a fresh name beside it, after the
  // output's own name ("card-XXXXXX.mp4" for "card.mp4"), so that removing the folder does not
  // lose it. Returns the new path, or an empty one when it could not be moved.
  std::string keep(const std::string& file, const std::filesystem::path& output) const;

  // Removes the work folders in `folder` whose run is over: their lock is free, or, without a
  // lock, they are older than a minute. A live run's folder is never taken, however the two
  // runs' steps interleave.
  static void sweep(const std::filesystem::path& folder);

 private:
  void remove();
  std::filesystem::path path_;
  int lock_fd_ = -1;
};

}  // namespace kestrava::app
