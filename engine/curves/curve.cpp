// The interpolation of one curve segment.
#include "engine/curves/curve.h"

namespace kestrava::curves {

float segment_value(Interpolation kind, float a_time, float a_value, float a_out_tangent, float b_time, float b_value,
                    float b_in_tangent, float t) {
  // At a key its own value, whatever the values around it; a segment that does not move forward
  // in time (keys out of order) is already at its end.
  if (!(t > a_time)) return a_value;
  const float span = b_time - a_time;
  if (!(span > 0)) return b_value;
  const float s = (t - a_time) / span;
  switch (kind) {
    case Interpolation::constant: return a_value;
    case Interpolation::linear: return a_value + (b_value - a_value) * s;
    case Interpolation::hermite: {
      const float s2 = s * s, s3 = s2 * s;
      const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
      return h00 * a_value + h10 * span * a_out_tangent + h01 * b_value + h11 * span * b_in_tangent;
    }
  }
  return a_value;
}

}  // namespace kestrava::curves
