#pragma once
// The device's local date and time. Settable, and advanced by each frame's (unscaled) step, so
// fixed-step runs see the same dates every time.
#include <cstdint>
#include <string>

namespace kestrava {

struct LocalDateTime {
  int year = 2000, month = 1, day = 1;  // month 1..12
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int day_of_week() const;  // 0 = Sunday
};

LocalDateTime device_now();

// Formats with the tokens yyyy, MM, dd, HH, mm, ss, fff; other characters are copied.
std::string format_date_time(const LocalDateTime& t, std::string_view pattern);

}  // namespace kestrava
