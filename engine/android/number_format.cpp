// The device's number format for percentages, from the language's data in ICU. The number is
// written the way the core's numeric format strings write it: ASCII digits, the language's percent
// sign, and one of four placements read from the language's pattern (a number-to-sign gap of any
// kind of space is written as one plain space).
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <map>
#include <mutex>
#include <string>

#include "engine/android/application.h"

namespace kestrava {
namespace {

enum class Placement { number_space_sign, number_sign, sign_number, sign_space_number };

struct PercentStyle {
  Placement placement = Placement::number_sign;
  std::string sign = "%";
};

std::string utf8(const UChar* text, int32_t length) {
  std::string out;
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  u_strToUTF8(nullptr, 0, &needed, text, length, &status);
  if (needed <= 0) return out;
  out.resize(static_cast<std::size_t>(needed));
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), needed, nullptr, text, length, &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) out.clear();
  return out;
}

bool is_gap(UChar c) { return c == u' ' || c == 0x00A0 || c == 0x202F || c == 0x2009; }

// The positive part of an ICU pattern ("#,##0%", "#,##0\u00a0%", "%#,##0") to a placement.
Placement placement_of(const std::u16string& pattern) {
  std::u16string positive = pattern.substr(0, pattern.find(u';'));
  std::size_t sign = positive.find(u'%');
  std::size_t first_digit = positive.find_first_of(u"#0123456789");
  std::size_t last_digit = positive.find_last_of(u"#0123456789");
  if (sign == std::u16string::npos || first_digit == std::u16string::npos) return Placement::number_sign;
  if (sign > last_digit) {
    for (std::size_t i = last_digit + 1; i < sign; ++i)
      if (is_gap(positive[i])) return Placement::number_space_sign;
    return Placement::number_sign;
  }
  for (std::size_t i = sign + 1; i < first_digit; ++i)
    if (is_gap(positive[i])) return Placement::sign_space_number;
  return Placement::sign_number;
}

PercentStyle read_style(const std::string& locale) {
  PercentStyle style;
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat* format = unum_open(UNUM_PERCENT, nullptr, 0, locale.c_str(), nullptr, &status);
  if (U_FAILURE(status) || !format) return style;
  UChar buffer[128];
  status = U_ZERO_ERROR;
  int32_t n = unum_toPattern(format, false, buffer, 128, &status);
  if (U_SUCCESS(status) && n > 0 && n < 128) style.placement = placement_of(std::u16string(buffer, buffer + n));
  status = U_ZERO_ERROR;
  n = unum_getSymbol(format, UNUM_PERCENT_SYMBOL, buffer, 128, &status);
  if (U_SUCCESS(status) && n > 0 && n < 128) {
    std::string sign = utf8(buffer, n);
    if (!sign.empty()) style.sign = sign;
  }
  unum_close(format);
  return style;
}

const PercentStyle& style_of(const std::string& locale) {
  static std::mutex mutex;
  static std::map<std::string, PercentStyle> styles;
  std::lock_guard lock(mutex);
  auto it = styles.find(locale);
  if (it == styles.end()) it = styles.emplace(locale, read_style(locale)).first;
  return it->second;
}

}  // namespace

namespace application {

std::string locale() { return engine::application_config().locale; }

std::string percent_text(long long whole) {
  const PercentStyle& style = style_of(locale());
  std::string digits = std::to_string(whole < 0 ? -(whole + 1) + 1ULL : static_cast<unsigned long long>(whole));
  std::string sign = whole < 0 ? "-" : "";
  switch (style.placement) {
    case Placement::number_space_sign:
      return sign + digits + " " + style.sign;
    case Placement::number_sign:
      return sign + digits + style.sign;
    case Placement::sign_number:
      return sign + style.sign + digits;
    case Placement::sign_space_number:
      return sign + style.sign + " " + digits;
  }
  return sign + digits + style.sign;
}

}  // namespace application
}  // namespace kestrava
