#include "playback/clip_timing.h"

#include <cmath>
#include <cstdio>

#include "common/number_text.h"

namespace kestrava {

std::string two_digit_text(float value) {
  double r = std::round(static_cast<double>(value));  // std::round: halves away from zero
  char buf[48];
  if (r < 0)
    std::snprintf(buf, sizeof buf, "-%02.0f", -r);
  else
    std::snprintf(buf, sizeof buf, "%02.0f", r);
  return buf;
}

ClipTimingResult compute_clip_timing(const ClipTimingInput& in, const ClipTimingSinks& out) {
  ClipTimingResult res;
  res.initilizeIndex = in.initilizeIndex;
  const int clip_count = static_cast<int>(in.clip_lengths.size());

  // 1. The sum of the clips that are there.
  float clip_sum = 0;
  for (const auto& len : in.clip_lengths) {
    if (in.animator_ready && len) {
      clip_sum += *len;
    } else {
      out.report("Anim  : " + int_text(clip_count));
    }
  }

  // 2. The first three clips have roles; a theme short of them counts the missing ones as 0.
  auto length_of = [&](int i) -> float {
    return i < clip_count && in.clip_lengths[i] ? *in.clip_lengths[i] : 0.0f;
  };
  if (clip_count < 3)
    out.log("Clip timing: the theme has " + int_text(clip_count) +
            " animation clips where three are needed; the missing lengths count as 0");
  const float a0 = length_of(0), a1 = length_of(1), a2 = length_of(2);

  // 3. The display-time walk.
  const int n = static_cast<int>(in.imgLength.size());
  int k = 0;
  float sum = 0;
  float drop = 0;
  // The same and not-select walks: one display time per position, the cursor wrapping at N - 1.
  auto walk_positions = [&](int positions) {
    for (int j = 0; j < positions; ++j) {
      // Never past the end of the display times: the walk ends with the positions it could time.
      if (k >= n) {
        out.report("image Length : " + int_text(k));
        break;
      }
      sum += in.imgLength[k];
      if (j == n - 1) {
        k = 0;
        out.log("aavyo" + int_text(j));
      } else {
        ++k;
      }
    }
  };
  if (in.isImageSelect && in.photo_count == in.slot_count) {
    walk_positions(in.photo_count);
    out.log("IF Image same : " + float_text(a2));
    drop = a2;
  } else if (in.isImageSelect) {
    for (int j = 0; j < in.photo_count; ++j) {
      if (k >= n) {
        out.report("Else image Length : " + int_text(k));
        break;
      }
      sum += in.imgLength[k];
      if (res.initilizeIndex == n - 1) {
        k = 0;
        res.initilizeIndex = 0;
        out.log("aavyo" + int_text(j));
      } else {
        ++k;
        ++res.initilizeIndex;
      }
    }
    out.log("IF Image Greater :" + float_text(a1));
    drop = a1;
  } else {
    walk_positions(in.slot_count);
    out.log("IF Image not select");
    drop = a2;
  }

  // 4.-6. In 32-bit floats, in exactly this order.
  float total = ((clip_sum + in.TotalTime) - a0) + sum - drop;
  res.TotalTime = total;
  res.minutes = std::floor(total / 60.0f);
  res.seconds = std::fmod(total, 60.0f);
  res.display = two_digit_text(res.minutes) + ":" + two_digit_text(res.seconds);
  return res;
}

}  // namespace kestrava
