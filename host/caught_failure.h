#pragma once
// For the steps that catch every failure of their body and go on (the audio controls, forgetting
// photos, leaving for the theme store): inside their `catch (...)`, this writes what was caught to
// the engine log, so the user sees nothing and the developer still can. A broken invariant
// (`std::logic_error` and its kinds) is a bug, not a failure of the step: it is thrown on.
#include <string_view>

namespace kestrava {

// Call only from inside a catch block. "STEP ended early: what".
void log_caught_failure(std::string_view step);

}  // namespace kestrava
