#pragma once
// An in-process host session with the core's classes registered, as `kestrava host` runs one, for
// tests that drive the core through host commands without a child process.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/core_classes.h"
#include "engine/host_driver/host_session.h"

namespace kestrava::testing {

inline std::unique_ptr<host_driver::HostSession> open_core_session(host_driver::HostOptions options,
                                                                   host_driver::HostSession::Output output = {}) {
  options.class_registrations = app::core_class_registrations();
  if (!output) output = [](const host_driver::HostSession::Line&) {};
  return std::make_unique<host_driver::HostSession>(options, std::move(output));
}

inline std::unique_ptr<host_driver::HostSession> open_core_session(const std::string& scenes_dir) {
  host_driver::HostOptions options;
  options.scenes_dir = scenes_dir;
  return open_core_session(std::move(options));
}

// A component field's value through "get"; a refused get is a test failure naming the field.
inline host_driver::HostSession::Line get_field(host_driver::HostSession& session, const std::string& object,
                                                const std::string& component, const std::string& field) {
  host_driver::HostSession::Line r =
      session.handle({{"cmd", "get"}, {"object", object}, {"component", component}, {"field", field}});
  EXPECT_EQ(r["ok"], true) << object << " " << component << "." << field << ": " << r.dump();
  return r.value("value", host_driver::HostSession::Line());
}

}  // namespace kestrava::testing
