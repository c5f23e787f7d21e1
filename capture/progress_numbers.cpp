#include "capture/progress_numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/number_text.h"
#include "platform/app.h"

namespace kestrava {

std::int16_t whole_seconds_16(float seconds) {
  const double d = seconds;
  if (std::isnan(d)) throw std::overflow_error("the theme's length is not a number");
  // Ties go to the even neighbour; below half a unit past the range both ends stay out.
  double whole = std::floor(d);
  const double rest = d - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  if (whole < std::numeric_limits<std::int16_t>::min() || whole > std::numeric_limits<std::int16_t>::max())
    throw std::overflow_error("the theme's length " + float_text(seconds) + " s is outside the 16-bit range");
  return static_cast<std::int16_t>(whole);
}

long long whole_percent(float fraction) {
  // A float times 100 is exact in a double, so the halves are the true halves.
  const double hundredths = static_cast<double>(fraction) * 100.0;
  if (!std::isfinite(hundredths)) throw std::overflow_error("the progress is not a finite number");
  constexpr double kLimit = 9.0e15;  // well inside long long
  return static_cast<long long>(std::round(std::clamp(hundredths, -kLimit, kLimit)));
}

std::string percent_text_of(float fraction) { return application::percent_text(whole_percent(fraction)); }

}  // namespace kestrava
