// kestrava_package_templates: what a theme package offers, read without a core.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "api/call_results.h"
#include "app/render_inputs.h"
#include "kestrava.h"
#include "platform/json.h"

extern "C" {

// Checks a theme package and hands its templates to the host as malloc'd JSON text, to be released
// with kestrava_free. No core is involved, so failures go to the thread's error.
kestrava_status kestrava_package_templates(const char* package, char** json) {
  if (!json) return kestrava::api::fail_without_core(KESTRAVA_ERROR_INVALID_ARGUMENT, "kestrava_package_templates: json is NULL");
  *json = nullptr;
  if (!package) return kestrava::api::fail_without_core(KESTRAVA_ERROR_INVALID_ARGUMENT, "kestrava_package_templates: package is NULL");
  // A path of 4096 bytes passes; the scan stops at 4097.
  if (::strnlen(package, 4097) > 4096)
    return kestrava::api::fail_without_core(KESTRAVA_ERROR_INVALID_ARGUMENT, "kestrava_package_templates: the path is longer than 4096 bytes");
  try {
    const kestrava::app::PackageFacts facts = kestrava::app::check_package(package);
    *json = kestrava::api::copy_out(nlohmann::ordered_json(facts.templates).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return KESTRAVA_OK;
  } catch (const std::exception& e) {
    // Whatever check_package throws as a std::exception is reported as a bad argument, and *json
    // stays NULL.
    return kestrava::api::fail_without_core(KESTRAVA_ERROR_INVALID_ARGUMENT, std::string("kestrava_package_templates: ") + e.what());
  }
}

}  // extern "C"
