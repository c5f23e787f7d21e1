/*
 * Gives the local date and time, either from the machine or, once a start is set, from that start
 * plus the frame clock's unscaled time. For the second case the date is turned into milliseconds
 * since 1970-01-01, added to and turned back, which carries correctly over months and leap years.
 * Dates are also formatted by a pattern and parsed from text here.
 */
#include "engine/scene/device_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include "common/frame_time.h"

namespace kestrava {
namespace {

std::optional<LocalDateTime> g_start;

// Days since 1970-01-01 for a civil date, and back (Howard Hinnant's algorithms).
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, so the leap day falls at its end and January and February
  // belong to the year before. For 1970-01-01 that gives y = 1969, era 4, yoe 369, doy 306 and doe
  // 135080, and the result is 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civil_from_days(long long z, int& y, int& m, int& d) {
  z += 719468;
  // Rounds down for negative z as well, so doe stays within 0 to 146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

long long to_ms(const LocalDateTime& t) {
  return (days_from_civil(t.year, t.month, t.day) * 86400LL + t.hour * 3600LL + t.minute * 60LL + t.second) * 1000LL +
         t.millisecond;
}

LocalDateTime from_ms(long long ms) {
  // Rounded towards the earlier day, so rest is never negative: ms = -1 gives day -1 and
  // 23:59:59.999.
  long long days = ms >= 0 ? ms / 86400000LL : -((-ms + 86399999LL) / 86400000LL);
  long long rest = ms - days * 86400000LL;
  LocalDateTime t;
  civil_from_days(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.millisecond = static_cast<int>(rest % 1000);
  return t;
}

}  // namespace

int LocalDateTime::day_of_week() const {
  long long d = days_from_civil(year, month, day);
  // Sunday is 0. Day 0 gives 11 % 7 = 4, and day -1 gives 10 % 7 = 3, a Wednesday.
  return static_cast<int>(((d % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

LocalDateTime device_now() {
  // Adding 0.5 rounds to the nearest millisecond: 0.0166 s gives 17.
  if (g_start) return from_ms(to_ms(*g_start) + static_cast<long long>(frame_time().unscaled_time * 1000.0 + 0.5));
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  LocalDateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.millisecond =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

std::string format_date_time(const LocalDateTime& t, std::string_view pattern) {
  std::string out;
  char buf[8];
  for (std::size_t i = 0; i < pattern.size();) {
    auto starts = [&](std::string_view tok) { return pattern.substr(i, tok.size()) == tok; };
    if (starts("yyyy")) {
      std::snprintf(buf, sizeof buf, "%04d", t.year);
      out += buf;
      i += 4;
    } else if (starts("fff")) {
      std::snprintf(buf, sizeof buf, "%03d", t.millisecond);
      out += buf;
      i += 3;
    } else if (starts("MM") || starts("dd") || starts("HH") || starts("mm") || starts("ss")) {
      int v = starts("MM") ? t.month : starts("dd") ? t.day : starts("HH") ? t.hour : starts("mm") ? t.minute : t.second;
      std::snprintf(buf, sizeof buf, "%02d", v);
      out += buf;
      i += 2;
    } else {
      // Tokens are case-sensitive, MM being the month and mm the minute; anything else, such as a
      // single M, is copied as it stands.
      out += pattern[i++];
    }
  }
  return out;
}

namespace engine {

void set_device_start(const LocalDateTime& start) { g_start = start; }
void use_machine_clock() { g_start.reset(); }

bool parse_date_time(std::string_view text, LocalDateTime& out) {
  LocalDateTime t;
  int n = 0;
  std::string s(text);
  int ms = 0;
  // %n stores how many characters were read, so that what follows the seconds can be checked; it
  // does not count towards the six.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                  &n) != 6)
    return false;
  if (static_cast<std::size_t>(n) < s.size()) {
    if (s[n] != '.') return false;
    std::string frac = s.substr(n + 1);
    // One to three digits are accepted and padded on the right: ".5" is 500 ms and ".04" is 40.
    if (frac.empty() || frac.size() > 3 || frac.find_first_not_of("0123456789") != std::string::npos) return false;
    while (frac.size() < 3) frac += '0';
    ms = std::stoi(frac);
  }
  t.millisecond = ms;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60)
    return false;
  // Written only here, so a failed parse leaves out unchanged.
  out = t;
  return true;
}

}  // namespace engine
}  // namespace kestrava
