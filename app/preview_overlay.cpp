/*
 * Keeps the last 180 audio levels with their beats and paints them as a bar graph over the frame.
 * take_frame does the work of each frame: it finds the synchronizer, copies its threshold and time
 * step, runs the detection step and stores the sample. draw reads only what was stored there, so
 * it shows the state of the last take_frame without looking into the scene. The detector state
 * runs on from frame to frame, so leaving frames out can change the beats found.
 */
#include "app/preview_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "beat/sound_syncer.h"
#include "engine/desktop_window/overlay_drawing.h"
#include "platform/scene.h"

namespace kestrava::app {

namespace {
constexpr std::size_t kHistory = 180;  // six seconds at 30 fps

std::string label_of(const SoundSyncer& s) { return s.object().path() + " (" + s.class_name() + ")"; }
}  // namespace

SoundSyncer* BeatOverlay::chosen() {
  if (SoundSyncer* s = chosen_.get()) return s;
  // The chosen one went with its preview (a replay or reload): the one at the same place in the new.
  std::vector<SoundSyncer*> all = scenes::find_components<SoundSyncer>();
  if (all.empty()) return nullptr;
  // A new scene with too few synchronizers for the old index falls back to its first.
  const int i = chosen_index_ >= 0 && chosen_index_ < static_cast<int>(all.size()) ? chosen_index_ : 0;
  chosen_ = Ref<SoundSyncer>(all[i]);
  chosen_label_ = label_of(*all[i]);
  return all[i];
}
const SoundSyncer* BeatOverlay::chosen() const { return chosen_.get(); }

std::string BeatOverlay::choose_next() {
  std::vector<SoundSyncer*> all = scenes::find_components<SoundSyncer>();
  if (all.empty()) return "no synchronizer in this theme";
  // With three synchronizers, index 2 wraps to 0.
  chosen_index_ = (chosen_index_ + 1) % static_cast<int>(all.size());
  chosen_ = Ref<SoundSyncer>(all[chosen_index_]);
  chosen_label_ = label_of(*all[chosen_index_]);
  // The detector's state was built up with the settings of the earlier choice.
  detector_ = {};
  return chosen_label_;
}

void BeatOverlay::reset() {
  history_.clear();
  detector_ = {};
  beats_ = 0;
}

void BeatOverlay::take_frame(float level, float frame_time) {
  // An infinite or NaN level is stored as 0, as it would spoil the maximum that scales the graph.
  Sample s{std::isfinite(level) ? level : 0, false};
  SoundSyncer* sync = chosen();
  have_sync_ = sync != nullptr;
  if (sync) {
    bias_ = sync->bias;
    time_step_ = sync->timeStep;
    s.beat = beat::detect_beat(detector_, s.level, bias_, time_step_, frame_time);
    if (s.beat) ++beats_;
  }
  history_.push_back(s);
  while (history_.size() > kHistory) history_.pop_front();
}

void BeatOverlay::draw(raster::Surface& frame) const {
  const int w = frame.width();
  const int left = 16, top = 16, graph_h = 160, graph_w = std::max(1, w - 2 * left);
  char line[160];
  const float level = history_.empty() ? 0 : history_.back().level;
  if (have_sync_)
    std::snprintf(line, sizeof line, "audio level %.2f   threshold %.2f   beats %d\n", level, bias_, beats_);
  else
    std::snprintf(line, sizeof line, "audio level %.2f   no synchronizer in this theme\n", level);
  std::string text = line + (have_sync_ ? chosen_label_ + "   (N: next synchronizer)" : std::string());
  desktop::TextBox box;
  box.x = left;
  box.y = top;
  box.width = graph_w;
  box.size_px = 20;
  const int text_h = desktop::draw_text_box(frame, text, box);
  const int gy = top + text_h;
  desktop::fill_box(frame, {left, gy, left + graph_w, gy + graph_h}, {0, 0, 0, 0.6f});
  // The scale holds the threshold at mid-height at least, so a quiet song still shows where it lies.
  float top_value = std::max(1e-3f, have_sync_ ? bias_ * 2 : 0.0f);
  // With a threshold of 0.1 and no level above 0.2, the threshold line stands at half of the 156
  // usable pixels; a level of 0.4 in the history lowers it to a quarter.
  for (const Sample& s : history_) top_value = std::max(top_value, s.level);
  const float bar = static_cast<float>(graph_w) / kHistory;
  for (std::size_t i = 0; i < history_.size(); ++i) {
    const Sample& s = history_[i];
    // Both edges come from the multiplied index, so neighbouring bars meet without gaps: in a
    // frame 720 pixels wide a bar takes 688 / 180, about 3.82 pixels, and the first two span 16 to
    // 19 and 19 to 23. In a narrow frame a bar still gets one pixel.
    const int x0 = left + static_cast<int>(i * bar), x1 = std::max(x0 + 1, left + static_cast<int>((i + 1) * bar));
    const int h = static_cast<int>(std::clamp(s.level / top_value, 0.0f, 1.0f) * (graph_h - 4));
    desktop::fill_box(frame, {x0, gy + graph_h - h, x1, gy + graph_h}, {0.3f, 0.8f, 1.0f, 0.9f});
    if (s.beat) desktop::fill_box(frame, {x0, gy, x1 + 1, gy + graph_h}, {1.0f, 0.25f, 0.2f, 0.9f});
  }
  if (have_sync_) {
    const int ty = gy + graph_h - static_cast<int>(std::clamp(bias_ / top_value, 0.0f, 1.0f) * (graph_h - 4));
    desktop::fill_box(frame, {left, ty - 1, left + graph_w, ty + 1}, {1.0f, 0.85f, 0.2f, 1.0f});
  }
}

}  // namespace kestrava::app
