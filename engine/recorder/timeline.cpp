/*
 * Converts between nanoseconds and slot numbers in integer fractions, each result computed from
 * zero rather than from the one before, so rounding errors do not add up. claim() only tests a
 * slot; the caller must follow with commit() to mark it filled.
 */
#include "engine/recorder/timeline.h"

#include <cmath>

namespace kestrava::recorder {

namespace {
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
}

Rate rate_from_double(double per_second) {
  // Whole rates stay whole; the NTSC family becomes n*1000/1001; others keep three decimals.
  const double rounded = std::round(per_second);
  if (std::fabs(per_second - rounded) < 1e-9) return {static_cast<std::int64_t>(rounded), 1};
  // 29.97 gives 30 here, and 30000/1001 is within 0.001 of it; 12.5 gives 13, whose 12.987 is too
  // far, so it becomes 12500/1000.
  const double ntsc = std::round(per_second * 1001.0 / 1000.0);
  if (std::fabs(per_second - ntsc * 1000.0 / 1001.0) < 1e-3)
    return {static_cast<std::int64_t>(ntsc) * 1000, 1001};
  return {static_cast<std::int64_t>(std::llround(per_second * 1000.0)), 1000};
}

std::int64_t slot_at(std::int64_t timestamp_ns, Rate rate) {
  if (timestamp_ns <= 0) return 0;
  // In 64 bits the product would overflow after about 53 hours at 48000 per second.
  const __int128 scaled = static_cast<__int128>(timestamp_ns) * rate.num;
  const __int128 unit = static_cast<__int128>(rate.den) * kNanosPerSecond;
  return static_cast<std::int64_t>((2 * scaled + unit) / (2 * unit));
}

std::int64_t time_of_slot(std::int64_t slot, Rate rate) {
  const __int128 scaled = static_cast<__int128>(slot) * rate.den * kNanosPerSecond;
  return static_cast<std::int64_t>((2 * scaled + rate.num) / (2 * rate.num));
}

std::int64_t VideoSlots::claim(std::int64_t timestamp_ns) const {
  const std::int64_t slot = slot_at(timestamp_ns, rate_);
  return slot < next_ ? -1 : slot;
}

std::int64_t silence_before_block(std::int64_t block_timestamp_ns, std::int64_t samples_written,
                                  std::int64_t sample_rate, std::int64_t tolerance) {
  const std::int64_t start = slot_at(block_timestamp_ns, {sample_rate, 1});
  const std::int64_t gap = start - samples_written;
  // With 47000 samples written and a tolerance of 480, a block at one second of 48000 Hz gets 1000
  // of silence; an overlap gives 0.
  return gap > tolerance ? gap : 0;
}

}  // namespace kestrava::recorder
