#pragma once
// Events of the simulated host side (host calls, toasts, the clipboard, permission requests, web
// addresses, quitting), delivered in order to every listener: the host protocol writes them as
// lines, tests collect them. Keys keep the order they are written in.
#include <functional>

#include <nlohmann/json.hpp>

namespace kestrava::engine::host_events {

using Event = nlohmann::ordered_json;
using Listener = std::function<void(const Event&)>;

// Returns a handle for remove_listener.
int add_listener(Listener listener);
void remove_listener(int handle);
void emit(const Event& event);

}  // namespace kestrava::engine::host_events
