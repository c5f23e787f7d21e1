#pragma once
// The recorder's files: the finished file's path and the hidden temporary file beside it that is
// written first and renamed over it only when complete.
#include <string>

namespace kestrava::recorder {

struct OutputFiles {
  std::string target;  // where the finished file appears
  std::string temp;    // ".<name>.<random>.part" in the same folder, so the final rename is atomic
  // Open on the temporary file and locked while the recording lives: a later start tells a killed
  // run's leftovers (unlocked) from a running recording's.
  int lock_fd = -1;
};

// Picks the target (the given path, or a fresh name in the recording folder) and creates the empty
// temporary file. Throws RecorderError naming the folder and the reason when it cannot.
OutputFiles reserve_output_files(const std::string& output_path);

// Renames the temporary file to the target, replacing only a regular file there (as
// move_recording does). Returns an empty string, or the reason it failed.
std::string publish_output(const OutputFiles& files);

// Removes the temporary file (no error when it is gone already).
void discard_temp(const OutputFiles& files);
// Closes the lock on the temporary file (once the recording is done with it).
void release_lock(OutputFiles& files);

// The copying half of move_recording (for file systems a rename cannot cross).
void move_by_copy(const std::string& from, const std::string& to);

}  // namespace kestrava::recorder
