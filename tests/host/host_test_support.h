#pragma once
// Arguments and drivers shared by the host tests.
#include <string>
#include <vector>

#include "tests/support/host_driver.h"

namespace kestrava::testing {

// `kestrava host` on the test scenes (PackageManager, ShowToast, LoggerHelper, a log viewer
// template, buttons and an input field), plus extra options.
inline std::vector<std::string> test_scene_args(std::vector<std::string> extra = {}) {
  std::vector<std::string> a = {"--scenes", KESTRAVA_HOST_SCENES};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

// The probe build, whose scene has a BridgeProbe object "Probe" that reaches every call variant.
inline HostDriver probe_driver(std::vector<std::string> extra = {}) {
  std::vector<std::string> a = {"--scenes", KESTRAVA_HOST_PROBE_SCENES};
  a.insert(a.end(), extra.begin(), extra.end());
  return HostDriver(a, KESTRAVA_HOST_PROBE);
}

inline Json message(const std::string& object, const std::string& op, const std::string& arg) {
  return {{"cmd", "message"}, {"object", object}, {"op", op}, {"arg", arg}};
}
inline Json message(const std::string& object, const std::string& op) {
  return {{"cmd", "message"}, {"object", object}, {"op", op}};
}
inline Json frames(int count) { return {{"cmd", "frames"}, {"count", count}}; }
inline Json get_field(const std::string& object, const std::string& component, const std::string& field) {
  return {{"cmd", "get"}, {"object", object}, {"component", component}, {"field", field}};
}
inline Json get_class(const std::string& cls, const std::string& field) {
  return {{"cmd", "get"}, {"class", cls}, {"field", field}};
}

}  // namespace kestrava::testing
