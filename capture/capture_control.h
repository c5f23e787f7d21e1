#pragma once
// The capture controller as the rest of the core reaches it: the theme loops end the recording
// through it and the rate dialog hands the video on. The controller `Capture` derives from it, so
// the calls are checked by the compiler.
#include "platform/scene.h"

namespace kestrava {

class CaptureControl : public Component {
 public:
  // The stop sequence: ends the recording and hands the file on.
  virtual void StopCapturing() = 0;
  // The share step: the video to the host's player screen, then back to the preview scene.
  virtual void GoToShareScreen() = 0;
};

// The first enabled capture controller in the loaded scenes, or none.
CaptureControl* find_capture_control();

}  // namespace kestrava
