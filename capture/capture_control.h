#pragma once
// The capture controller as the rest of the core reaches it: the rendering-scene loader starts the
// recording through it, the theme loops end it and the rate dialog hands the video on. The
// controller `Capture` derives from it, so the calls are checked by the compiler.
#include "platform/scene.h"

namespace kestrava {

class CaptureControl : public Component {
 public:
  // Sets up the recorder and starts recording.
  virtual void StartCapturing() = 0;
  // The stop sequence: ends the recording and hands the file on.
  virtual void StopCapturing() = 0;
  // The share step: the video to the host's player screen, then back to the preview scene.
  virtual void GoToShareScreen() = 0;
  // True from the start of a recording until its stop begins.
  virtual bool is_running() const = 0;
};

// The first enabled capture controller in the loaded scenes, or none.
CaptureControl* find_capture_control();

}  // namespace kestrava
