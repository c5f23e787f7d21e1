#pragma once
// The simulated Android side behind platform/android_bridge.h: the player's activity, the host's
// plugin class and objects, toasts, the clipboard and the host UI thread. The host UI thread is a
// queue that runs at the end of every frame (and whenever the host driver runs it), so runs are
// deterministic. Every host method call, toast, clipboard write and permission request is an event
// of engine/android/host_events.h.
//
// Host methods are the methods of the plugin class "<application identifier>.AndroidPlugin" and of
// the objects its static "instance" returns (a new object each call). A host method returns the
// answer set for it (a string, or none) and fails with the error set for it.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"

namespace kestrava::engine::android_side {

struct Options {
  int sdk_int = 33;  // the static "SDK_INT" of "android/os/Build$VERSION"
};

// Forgets every Android object (handles held from before read as stale), answer, failure, queued
// runnable and permission answer. The platform itself comes from engine::configure_application.
void reset(Options options = {});

// Runs the host UI thread at the end of every frame; returns the hook's handle. The engine's
// start-up calls it (engine/startup).
int install_frame_hook();

// Runs every runnable queued so far, in order; runnables they queue wait for the next run. A
// failure inside a runnable is written to the engine log and stays there. Returns how many ran.
int run_ui_thread();
std::size_t queued_runnables();
// True while the host UI thread runs.
bool on_ui_thread();

// What the host returns from now on for a host method with a string result (nullopt: no string).
void set_answer(const std::string& method, std::optional<std::string> value);
// A call of that host method fails with `error` from now on (nullopt: stops failing).
void set_failure(const std::string& method, std::optional<std::string> error);
// Answers of the coming permission requests, one list per request; once used up, every
// permission is granted. A list shorter than the request grants the rest.
void queue_permission_answers(std::vector<std::vector<application::PermissionResult>> answers);

}  // namespace kestrava::engine::android_side
