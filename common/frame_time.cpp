/*
 * Holds one FrameTime, created on first use and shared by all callers.
 */
#include "common/frame_time.h"

namespace kestrava {

FrameTime& frame_time() {
  static FrameTime t;
  return t;
}

}  // namespace kestrava
