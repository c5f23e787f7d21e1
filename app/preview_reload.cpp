// `kestrava preview`: packing the theme again on a change, and what a load that worked or failed
// leaves playing.
#include "app/preview_run.h"

namespace kestrava::app::preview {

// Packs (or reads) the theme as `generation`; errors go to the window and standard error.
bool PreviewRun::prepare(int generation) {
  ThemeAttempt a = prepare_preview_theme(source_, generation);
  for (const std::string& w : a.warnings) std::cerr << "warning: " << w << "\n";
  if (!a.theme) {
    for (const std::string& e : a.errors) std::cerr << "error: " << e << "\n";
    errors_ = a.errors;
    error_title_ = source_.string() + (theme_ ? " no longer packs" : " does not pack");
    say(error_title_ + " (" + std::to_string(a.errors.size()) + (a.errors.size() == 1 ? " error)" : " errors)") +
        (theme_ ? "; the last good theme keeps playing" : ""));
    return false;
  }
  pending_ = a.theme;
  return true;
}

void PreviewRun::theme_loaded() {
  const bool first = !theme_;
  const int old_generation = good_generation_;
  theme_ = pending_;
  good_generation_ = step_->generation;
  if (folder_ && old_generation >= 0 && old_generation != good_generation_) release_theme_generation(source_, old_generation);
  errors_.clear();
  overlay_.reset();
  paused_ = false;
  if (!first && !back_from_export_) ++reloads_;
  announce_ = true;
  update_title();
}

void PreviewRun::theme_failed() {
  const int failed_generation = step_->generation;
  const std::string why = !step_failure_.empty() ? step_failure_ : "it did not start within " +
                                                                       std::to_string(kStepTimeoutFrames) + " frames";
  std::cerr << "error: " << source_.string() << ": the theme did not load: " << why << "\n";
  error_title_ = source_.string() + " packs but does not load";
  errors_ = {why};
  say(error_title_ + (theme_ ? "; going back to the last good theme" : ""));
  steps_.clear();
  step_.reset();
  if (folder_ && failed_generation != good_generation_) release_theme_generation(source_, failed_generation);
  if (theme_) {
    pending_ = theme_;
    begin_load(good_generation_);
    errors_ = {why};  // still shown while the last good theme comes back
  }
}

void PreviewRun::reload() {
  if (step_ || export_.running()) {
    reload_waiting_ = true;  // after the load under way
    return;
  }
  ++generation_;
  if (prepare(generation_)) begin_load(generation_);
}

}  // namespace kestrava::app::preview
