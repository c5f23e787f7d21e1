#pragma once
// Setting the device clock (the engine's side of platform/device_clock.h).
#include "platform/device_clock.h"

namespace kestrava::engine {

// The local date and time at the first frame; afterwards the clock advances by the unscaled time.
void set_device_start(const LocalDateTime& start);
// Uses the machine's clock (the default).
void use_machine_clock();
// "2022-03-05T14:07:09.042" (milliseconds optional); false when it does not parse.
bool parse_date_time(std::string_view text, LocalDateTime& out);

}  // namespace kestrava::engine
