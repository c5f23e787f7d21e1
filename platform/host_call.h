#pragma once
// Host calls as data: every host method the core calls (through PackageManager's variants) is
// handed to the host side as a Call, on every platform. On Android the call also goes to the
// device; elsewhere nothing is sent anywhere (`delivered` is false) and the call exists only as
// this value, so a desktop host (`kestrava host`, `render`, `preview`) still learns results such
// as "videoComplete" and its path. A C host receives the same plain data.
//
// Threads: hand_over() runs every sink at once, on the thread the call is made on, before the
// call returns. That is the player's main thread for the synchronous variants and the host UI
// thread for the UI-thread ones (a queued call is handed over when the UI thread runs it, on
// Android and off it alike). Sinks may be added and removed
// from any thread, a sink's own run included; one call is handed to the sinks of the moment it
// starts. A sink must not throw: the core's callers catch only a device's failures.
//
// Ownership: a sink is copied in at add_sink and destroyed at remove_sink; a Call is lent for the
// sink's run only (copy what you keep).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::host_call {

// One argument as the host method receives it.
struct Arg {
  enum class Kind {
    object,  // an Android object, by its description ("<activity>"): the activity, a handle
    text,    // one string
    texts,   // one array argument of strings
  };
  Kind kind = Kind::text;
  std::string text;                // object: its description; text: the string
  std::vector<std::string> texts;  // texts: the array's elements, in order

  friend bool operator==(const Arg&, const Arg&) = default;
};

enum class Target { static_method, instance_method };
enum class Thread { caller, ui };

struct Call {
  std::string method;   // "videoComplete"
  std::string variant;  // the PackageManager variant that made it ("CallStaticAndroidMethod")
  Target target = Target::static_method;
  Thread thread = Thread::caller;
  std::vector<Arg> args;
  bool delivered = false;            // true only when an Android host received it
  std::optional<std::string> error;  // the host method failed with this (Android only)

  friend bool operator==(const Call&, const Call&) = default;
};

using Sink = std::function<void(const Call&)>;

// Returns a handle for remove_sink.
int add_sink(Sink sink);
void remove_sink(int handle);
// Runs every sink with the call, in the order they were added.
void hand_over(const Call& call);
// Off Android: the call as a device would have received it, written as a "hostcall" event with
// "delivered": false and handed over; a UI-thread call (`thread` ui) is queued on the host UI
// thread and both happen when that thread runs it, as on Android.
void hand_over_undelivered(Call call);

// Shorthands for building calls.
inline Arg object_arg(std::string description) { return {Arg::Kind::object, std::move(description), {}}; }
inline Arg text_arg(std::string text) { return {Arg::Kind::text, std::move(text), {}}; }
inline Arg texts_arg(std::vector<std::string> texts) { return {Arg::Kind::texts, {}, std::move(texts)}; }

}  // namespace kestrava::host_call
