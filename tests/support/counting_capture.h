#pragma once
// A capture controller as the rendering scene carries one, counting what it is asked to do.
#include "capture/capture_control.h"

namespace kestrava::testing {

class CountingCapture : public CaptureControl {
 public:
  void StopCapturing() override { ++stops; }
  void StartCapturing() override { ++starts; }
  void GoToShareScreen() override { ++shares; }
  bool is_running() const override { return starts > stops; }
  int starts = 0;
  int stops = 0;
  int shares = 0;
};

}  // namespace kestrava::testing
