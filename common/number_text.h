#pragma once
// Numbers as log lines and theme texts show them: the shortest decimal text that reads back as the
// same value ("3", "2.5", "59.6", "1e+10").
#include <string>

namespace kestrava {

std::string float_text(float value);
std::string int_text(long long value);

}  // namespace kestrava
