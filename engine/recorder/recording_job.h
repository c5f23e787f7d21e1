#pragma once
// The finish job: done once, with a path or an error; waited on from any thread.
#include <condition_variable>
#include <mutex>

#include "platform/recorder.h"

namespace kestrava::recorder {

class FinishJob final : public RecordingJob {
 public:
  bool is_done() const override;
  bool succeeded() const override;
  std::string path() const override;
  std::string error() const override;
  void wait() const override;

  // The first completion wins; later ones are ignored.
  void complete(std::string path);
  void fail(std::string error);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable done_cv_;
  bool done_ = false;
  bool ok_ = false;
  std::string path_;
  std::string error_;
};

}  // namespace kestrava::recorder
