#include "host/caught_failure.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "common/log.h"

namespace kestrava {

void log_caught_failure(std::string_view step) {
  const std::string prefix = std::string(step) + " ended early: ";
  try {
    throw;
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& e) {
    engine_log::write(prefix + e.what());
  } catch (...) {
    engine_log::write(prefix + "a failure that is no std::exception");
  }
}

}  // namespace kestrava
