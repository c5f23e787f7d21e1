/*
 * Fills name, day and month texts from a record, with today's values standing in for an absent day
 * or month. Missing texts and missing lines are raised as exceptions inside and turned into calls
 * of the report sink, so the caller only sees a finished pass. Day and month share write_all,
 * whereas names have their own loop because each text shows a different line.
 */
#include "playback/theme_texts.h"

#include <stdexcept>

#include "common/number_text.h"
#include "playback/month_names.h"

namespace kestrava {
namespace {

Text& text_at(const std::vector<Ref<Text>>& texts, std::size_t i, const char* what) {
  Text* t = texts[i].get();
  if (!t) throw std::runtime_error(std::string(what) + " " + std::to_string(i) + " is missing");
  return *t;
}

// Writes `value` into every text; on a failure reports and falls back to `fallback`.
void write_all(const std::vector<Ref<Text>>& texts, const std::string& value, const std::string& fallback,
               const char* prefix, const char* what, const ReportSink& report) {
  try {
    for (std::size_t i = 0; i < texts.size(); ++i) text_at(texts, i, what).text = value;
  } catch (const std::exception& e) {
    report(prefix + std::string(e.what()));
    // Goes over the whole list again, so texts written before the failure do not keep a different
    // value from the rest.
    for (const auto& t : texts)
      if (Text* p = t.get()) p->text = fallback;  // a missing text stays missing
  }
}

}  // namespace

std::optional<std::string> write_name_lines(const std::vector<Ref<Text>>& texts, const TextData& record,
                                            const ReportSink& report) {
  // Without lines the texts keep what they show, and nothing is reported.
  if (!record.data || record.data->empty()) return std::string("MyVideo");
  const auto& lines = *record.data;
  std::optional<std::string> name;
  try {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Set inside the loop, so a theme without name texts returns none and the stored name
      // survives.
      if (i == 0) name = lines[0];
      // With three texts and two lines, texts 0 and 1 are written, then text 2 lands here and the
      // name becomes "MyVideo".
      if (i >= lines.size())
        throw std::out_of_range("name text " + std::to_string(i) + " has no line (the record has " +
                                std::to_string(lines.size()) + ")");
      text_at(texts, i, "name text").text = lines[i];
    }
  } catch (const std::exception& e) {
    report("Text Error : " + std::string(e.what()));
    name = "MyVideo";
  }
  return name;
}

void write_day_texts(const std::vector<Ref<Text>>& texts, const TextData& record, int today_day,
                     const ReportSink& report) {
  std::string today = int_text(today_day);
  write_all(texts, record.Bdate ? *record.Bdate : today, today, "S2 : ", "day text", report);
}

void write_month_texts(const std::vector<Ref<Text>>& texts, const TextData& record, int today_month,
                       const std::vector<std::string>& month_names, const ReportSink& report) {
  std::size_t i = static_cast<std::size_t>(today_month - 1);
  // Month 11 gives index 10. A table too short for the month falls back to the built-in one, where
  // the modulo keeps the index inside its 12 entries.
  std::string month = i < month_names.size() ? month_names[i] : std::string(kLoopFullMonth[i % 12]);
  write_all(texts, record.Bmonth ? *record.Bmonth : month, month, "S3 : ", "month text", report);
}

}  // namespace kestrava
