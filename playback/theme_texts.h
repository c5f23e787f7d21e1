#pragma once
// Writing the text record into a theme's texts: the name lines, the day texts and the month texts,
// with the same rules for every kind of theme loop.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ref.h"
#include "platform/ui.h"
#include "theme/text_data.h"

namespace kestrava {

using ReportSink = std::function<void(const std::string&)>;

// Name text i shows line i. Returns the user's display name to store, or none when it is to keep its
// value (a theme without name texts). Writing stops at the first text without a line: "Text Error : "
// is reported and the display name becomes "MyVideo".
std::optional<std::string> write_name_lines(const std::vector<Ref<Text>>& texts, const TextData& record,
                                            const ReportSink& report);

// Every day text shows `Bdate` when the record has one, else today's day; a failure is reported
// with "S2 : " and every text then shows today's day.
void write_day_texts(const std::vector<Ref<Text>>& texts, const TextData& record, int today_day,
                     const ReportSink& report);

// The same for months with `Bmonth`, "S3 : " and entry month - 1 of the loop's month table.
void write_month_texts(const std::vector<Ref<Text>>& texts, const TextData& record, int today_month,
                       const std::vector<std::string>& month_names, const ReportSink& report);

}  // namespace kestrava
