#pragma once
// The beat overlay of `kestrava preview`: the audio level frame by frame, the threshold (`bias`) of
// one chosen synchronizer, and the beats that threshold raises, found with the same detection step
// the synchronizer runs.
#include <deque>
#include <string>

#include "beat/beat_detection.h"
#include "engine/raster/surface.h"
#include "platform/ref.h"

namespace kestrava {
class SoundSyncer;
}

namespace kestrava::app {

class BeatOverlay {
 public:
  // Takes this frame's audio level and frame time (call once a frame, shown or not).
  void take_frame(float level, float frame_time);
  // Chooses the next synchronizer of the scene (in scene order, wrapping); says which.
  std::string choose_next();
  // Draws the overlay over the frame's top.
  void draw(raster::Surface& frame) const;
  // Forgets the history (a new theme or a replay).
  void reset();
  int beats_seen() const { return beats_; }

 private:
  struct Sample {
    float level = 0;
    bool beat = false;
  };
  SoundSyncer* chosen();
  const SoundSyncer* chosen() const;

  std::deque<Sample> history_;
  beat::BeatDetectorState detector_;
  Ref<SoundSyncer> chosen_;
  int chosen_index_ = -1;  // in scene order; -1: the first there is
  std::string chosen_label_;
  float bias_ = 0, time_step_ = 0;
  bool have_sync_ = false;
  int beats_ = 0;
};

}  // namespace kestrava::app
