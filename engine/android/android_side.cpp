/*
 * Answers the Java-style calls of the android namespace from a table of simulated objects, with no
 * real runtime behind it. A caller gets a handle from find_class, then goes through get_static,
 * call_static or call; these resolve the handle to its record and dispatch on the record's kind.
 * Calls on the plugin end in host_method, which reports an event and a typed call before it
 * returns the configured answer or throws the configured failure. Work for the UI thread waits in
 * one queue until run_ui_thread drains it. All of this shares the single Side state, which reset
 * replaces in place.
 */
#include "engine/android/android_side.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>

#include "common/log.h"
#include "engine/android/application.h"
#include "engine/android/host_events.h"
#include "engine/scene/world.h"
#include "platform/android_bridge.h"
#include "platform/host_call.h"

namespace kestrava {
namespace {

using android::BridgeError;
using android::Handle;
using android::Value;
namespace names = android::names;

// The kind decides which methods and fields a handle answers to; the class name and description in
// the handle serve for messages and events only. A new kind needs its cases in get_static,
// call_static and call, or it ends in their "no such" errors.
enum class Kind {
  player_activity_class,
  activity,
  app_context,
  plugin_class,
  plugin_object,
  toast_class,
  toast,
  context_class,
  clip_data_class,
  clip,
  clipboard_service,
  build_version_class,
};

// The part of an object that stays on this side. Handles carry only an id, a class name and a
// description, so a toast's text can be reached only by resolving its handle.
struct AndroidObject {
  Kind kind;
  std::string text;  // a toast's or a clip's text
};

struct Side {
  engine::android_side::Options options;
  std::uint64_t generation = 1;  // handles of an earlier reset are stale
  // Restarts at 1 after a reset; the generation keeps the resulting ids distinct from earlier
  // ones.
  std::uint64_t next_id = 1;
  int next_plugin_number = 1;
  std::unordered_map<std::uint64_t, AndroidObject> objects;
  std::map<std::string, Handle, std::less<>> classes;  // by normalised name
  // This handle and the next two are made on first use and then kept, so repeated requests give
  // the same object until a reset.
  Handle activity;
  Handle app_context;
  Handle clipboard_service;
  // Holds runnables from runOnUiThread and undelivered calls meant for the UI thread alike, so the
  // two keep their relative order.
  std::deque<android::Runnable> ui_queue;
  bool on_ui_thread = false;
  // A method with no entry and one mapped to nullopt behave the same: the call returns an empty
  // value.
  std::map<std::string, std::optional<std::string>, std::less<>> answers;
  std::map<std::string, std::string, std::less<>> failures;
  std::deque<std::vector<application::PermissionResult>> permission_answers;
  engine::PermissionRequester custom_requester;
};

// Built on first use. A reset assigns into this same object, so a reference taken before a reset
// still refers to the current state.
Side& side() {
  static Side s;
  return s;
}

// Records carry the generation in the upper bits of their id, so handles from before a reset
// never meet a new object.
Handle make(Kind kind, std::string class_name, bool is_class, std::string description, std::string text = {}) {
  Side& s = side();
  auto rec = std::make_shared<Handle::Record>();
  // The generation sits above bit 40. In generation 1 the first id is 2^40 + 1, and after one
  // reset the first is 2^41 + 1, so an old id finds no entry in the new table. This holds as long
  // as fewer than 2^40 objects are made per generation.
  rec->id = (s.generation << 40) | s.next_id++;
  rec->is_class = is_class;
  rec->class_name = std::move(class_name);
  rec->description = std::move(description);
  s.objects.emplace(rec->id, AndroidObject{kind, std::move(text)});
  return Handle(std::move(rec));
}

// Computed from the current application identifier at each use, so the identifier must be
// configured before the plugin class is looked up.
std::string plugin_class_name() { return application::identifier() + std::string(names::kPluginClassSuffix); }

// Java names come with slashes or dots; "android/os/Build$VERSION" becomes
// "android.os.Build$VERSION", so both spellings share one cache entry. The "$" of a nested class
// stays.
std::string normalise(std::string_view class_name) {
  std::string n(class_name);
  std::replace(n.begin(), n.end(), '/', '.');
  return n;
}

// The entry points run this before they resolve a handle, so off Android the caller gets this
// error even when the handle is empty.
void require_android(std::string_view what) {
  if (!android::available())
    throw BridgeError("no Android runtime on this platform (" + std::string(what) + ")");
}

// Tells an empty handle from one whose id is not in the table. The returned reference stays valid
// while further objects are made, since an unordered_map does not move its elements when it grows;
// a reset ends it.
AndroidObject& resolve(const Handle& h, std::string_view use) {
  if (!h) throw BridgeError("java.lang.NullPointerException: " + std::string(use) + " through an empty handle");
  auto it = side().objects.find(h.record()->id);
  if (it == side().objects.end())
    throw BridgeError("stale handle " + h.describe() + " (the Android side was reset)");
  return it->second;
}

Handle activity() {
  Side& s = side();
  if (!s.activity) s.activity = make(Kind::activity, std::string(names::kPlayerActivityClass), false, "<activity>");
  return s.activity;
}

// Handles and runnables have no JSON form, so they appear as their description and as
// "<runnable>". Object arrays recurse, which lets them nest and mix types.
nlohmann::ordered_json to_json(const Value& v) {
  using J = nlohmann::ordered_json;
  return std::visit(
      [](const auto& x) -> J {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, android::StringArray>) {
          return J(x);
        } else if constexpr (std::is_same_v<T, android::ObjectArray>) {
          J a = J::array();
          for (const Value& e : x) a.push_back(to_json(e));
          return a;
        } else if constexpr (std::is_same_v<T, Handle>) {
          return x.describe();
        } else if constexpr (std::is_same_v<T, android::Runnable>) {
          return "<runnable>";
        } else {
          return J(x);
        }
      },
      v.v);
}

// An argument as a host receives it in a typed host call: objects by their description, arrays
// of strings as arrays; anything else as its JSON text.
host_call::Arg typed_arg(const Value& v) {
  if (const auto* h = std::get_if<Handle>(&v.v)) return host_call::object_arg(h->describe());
  if (const auto* s = std::get_if<std::string>(&v.v)) return host_call::text_arg(*s);
  if (const auto* a = std::get_if<android::StringArray>(&v.v)) return host_call::texts_arg(*a);
  if (const auto* a = std::get_if<android::ObjectArray>(&v.v)) {
    std::vector<std::string> texts;
    for (const Value& e : *a) {
      const auto* s = std::get_if<std::string>(&e.v);
      // Strings go in bare and other elements as JSON text: the elements "a" and 5 become the
      // texts a and 5, while a handle keeps the quotes of its JSON string.
      texts.push_back(s ? *s : to_json(e).dump());
    }
    return host_call::texts_arg(std::move(texts));
  }
  return host_call::text_arg(to_json(v).dump());
}

// A method of the host's plugin: written as a host-call event and handed over as a typed call,
// answered or failed as the host says.
Value host_method(const Handle& target, bool is_static, std::string_view method, const std::vector<Value>& args,
                  std::string_view via) {
  Side& s = side();
  engine::host_events::Event e;
  e["event"] = "hostcall";
  e["method"] = std::string(method);
  e["variant"] = std::string(via);
  e["target"] = is_static ? "static" : "instance";
  e["thread"] = s.on_ui_thread ? "ui" : "caller";
  e["args"] = nlohmann::ordered_json::array();
  for (const Value& a : args) e["args"].push_back(to_json(a));
  e["object"] = target.describe();
  host_call::Call typed;
  typed.method = std::string(method);
  typed.variant = std::string(via);
  typed.target = is_static ? host_call::Target::static_method : host_call::Target::instance_method;
  typed.thread = s.on_ui_thread ? host_call::Thread::ui : host_call::Thread::caller;
  for (const Value& a : args) typed.args.push_back(typed_arg(a));
  typed.delivered = true;
  // A configured failure is looked up before anything is returned, so it also applies to
  // "instance". The event and the typed call go out before the throw; otherwise a failed call
  // would leave no trace.
  auto failure = s.failures.find(method);
  if (failure != s.failures.end()) {
    e["error"] = failure->second;
    typed.error = failure->second;
    engine::host_events::emit(e);
    host_call::hand_over(typed);
    throw BridgeError(failure->second);
  }
  engine::host_events::emit(e);
  host_call::hand_over(typed);
  // Each call makes a new object, numbered "@1", "@2" and so on within a generation. This comes
  // before the answer lookup, so an answer set for "instance" has no effect.
  if (is_static && method == "instance")
    return make(Kind::plugin_object, plugin_class_name(), false,
                plugin_class_name() + "@" + std::to_string(s.next_plugin_number++));
  auto answer = s.answers.find(method);
  if (answer != s.answers.end() && answer->second) return *answer->second;
  return {};
}

// Off Android: the line a device-bound call would have written, without the plugin object it
// would have gone through.
void write_undelivered(host_call::Call call) {
  // The thread the caller asked for is overwritten with the one the code is really on. A queued
  // call therefore reports "ui" because it is written while the queue runs.
  call.thread = side().on_ui_thread ? host_call::Thread::ui : host_call::Thread::caller;
  call.delivered = false;
  engine::host_events::Event e;
  e["event"] = "hostcall";
  e["method"] = call.method;
  e["variant"] = call.variant;
  e["target"] = call.target == host_call::Target::static_method ? "static" : "instance";
  e["thread"] = call.thread == host_call::Thread::ui ? "ui" : "caller";
  e["args"] = nlohmann::ordered_json::array();
  for (const host_call::Arg& a : call.args) {
    if (a.kind == host_call::Arg::Kind::texts)
      e["args"].push_back(a.texts);
    else
      e["args"].push_back(a.text);
  }
  e["delivered"] = false;
  engine::host_events::emit(e);
  host_call::hand_over(call);
}

[[noreturn]] void no_method(const Handle& target, std::string_view method, bool is_static) {
  throw BridgeError(std::string("java.lang.NoSuchMethodError: no ") + (is_static ? "static " : "") + "method \"" +
                    std::string(method) + "\" in " + target.class_name());
}

// The index counts from 0 and the message from 1, so index 1 is reported as argument 2. The result
// refers into args and must be copied if it has to outlive them.
const std::string& string_arg(const std::vector<Value>& args, std::size_t i, std::string_view method) {
  if (i >= args.size() || !std::holds_alternative<std::string>(args[i].v))
    throw BridgeError("java.lang.NoSuchMethodError: " + std::string(method) + " expects a string as argument " +
                      std::to_string(i + 1));
  return std::get<std::string>(args[i].v);
}

// Must come before any direct args[i] access in the callers, which index without a check of their
// own.
void expect_count(const std::vector<Value>& args, std::size_t n, std::string_view method) {
  if (args.size() != n)
    throw BridgeError("java.lang.NoSuchMethodError: " + std::string(method) + " takes " + std::to_string(n) +
                      " arguments, got " + std::to_string(args.size()));
}

}  // namespace

// ---- platform/android_bridge.h ------------------------------------------------------------

namespace android {

bool available() { return application::is_android(); }

Handle find_class(std::string_view name) {
  require_android("find_class " + std::string(name));
  Side& s = side();
  std::string key = normalise(name);
  // Repeated lookups return the same class handle. An unknown name throws below before anything is
  // stored, so failures are not cached.
  if (auto it = s.classes.find(key); it != s.classes.end()) return it->second;
  Kind kind;
  if (key == normalise(names::kPlayerActivityClass))
    kind = Kind::player_activity_class;
  else if (key == plugin_class_name())
    kind = Kind::plugin_class;
  else if (key == names::kToastClass)
    kind = Kind::toast_class;
  else if (key == names::kContextClass)
    kind = Kind::context_class;
  else if (key == names::kClipDataClass)
    kind = Kind::clip_data_class;
  else if (key == normalise(names::kBuildVersionClass))
    kind = Kind::build_version_class;
  else
    throw BridgeError("java.lang.ClassNotFoundException: " + std::string(name));
  Handle h = make(kind, key, true, "class " + key);
  s.classes.emplace(key, h);
  return h;
}

Value get_static(const Handle& target, std::string_view field) {
  require_android("get_static " + std::string(field));
  AndroidObject& o = resolve(target, "static field " + std::string(field));
  // As in Java, a static field can be read through an instance as well as through its class, hence
  // the paired cases. The activity is made here if it does not exist yet.
  switch (o.kind) {
    case Kind::player_activity_class:
    case Kind::activity:
      if (field == names::kCurrentActivity) return activity();
      break;
    case Kind::build_version_class:
      if (field == names::kSdkInt) return static_cast<std::int32_t>(side().options.sdk_int);
      break;
    case Kind::toast_class:
    case Kind::toast:
      if (field == names::kLengthShort) return std::int32_t{0};
      if (field == "LENGTH_LONG") return std::int32_t{1};
      break;
    case Kind::context_class:
    case Kind::app_context:
      if (field == names::kClipboardService) return std::string("clipboard");
      break;
    default:
      break;
  }
  throw BridgeError("java.lang.NoSuchFieldError: no static field \"" + std::string(field) + "\" in " +
                    target.class_name());
}

Value call_static(const Handle& target, std::string_view method, std::vector<Value> args, std::string_view via) {
  require_android("call_static " + std::string(method));
  AndroidObject& o = resolve(target, "static method " + std::string(method));
  switch (o.kind) {
    case Kind::plugin_class:
    // A static method may also be called through a plugin object; the event then says "static" but
    // describes that object.
    case Kind::plugin_object:
      return host_method(target, true, method, args, via);
    case Kind::toast_class:
      if (method == names::kMakeText) {
        expect_count(args, 3, method);
        auto* ctx = std::get_if<Handle>(&args[0].v);
        if (!ctx || !*ctx) throw BridgeError("java.lang.NullPointerException: makeText without a context");
        Kind k = resolve(*ctx, "makeText").kind;
        if (k != Kind::activity && k != Kind::app_context)
          throw BridgeError("java.lang.ClassCastException: " + ctx->describe() + " is not a context");
        const std::string& text = string_arg(args, 1, method);
        if (!std::holds_alternative<std::int32_t>(args[2].v))
          throw BridgeError("java.lang.NoSuchMethodError: makeText expects an int duration");
        // The number in the description is read before make takes it, so it equals the counter
        // part of the new object's id. The text is copied into the record, because args ends with
        // this call.
        return make(Kind::toast, std::string(names::kToastClass), false, "android.widget.Toast@" +
                    std::to_string(side().next_id), text);
      }
      break;
    case Kind::clip_data_class:
      if (method == names::kNewPlainText) {
        expect_count(args, 2, method);
        // The label is only checked to be a string; the clip keeps just the text.
        string_arg(args, 0, method);
        const std::string& text = string_arg(args, 1, method);
        return make(Kind::clip, std::string(names::kClipDataClass), false,
                    "android.content.ClipData@" + std::to_string(side().next_id), text);
      }
      break;
    default:
      break;
  }
  no_method(target, method, true);
}

Value call(const Handle& object, std::string_view method, std::vector<Value> args, std::string_view via) {
  require_android("call " + std::string(method));
  AndroidObject& o = resolve(object, "method " + std::string(method));
  // Class handles resolve like objects, so they are turned away here: an instance method needs an
  // object, such as one returned by the plugin's "instance".
  if (object.is_class()) no_method(object, method, false);
  Side& s = side();
  switch (o.kind) {
    case Kind::plugin_object:
      return host_method(object, false, method, args, via);
    case Kind::activity:
      if (method == names::kGetApplicationContext) {
        expect_count(args, 0, method);
        if (!s.app_context) s.app_context = make(Kind::app_context, "android.app.Application", false, "<context>");
        return s.app_context;
      }
      if (method == names::kRunOnUiThread) {
        expect_count(args, 1, method);
        auto* task = std::get_if<android::Runnable>(&args[0].v);
        if (!task || !*task) throw BridgeError("java.lang.NullPointerException: runOnUiThread without a runnable");
        // Queued even when the caller is already on the UI thread, so the task never runs inside
        // this call but in a later run of the queue.
        s.ui_queue.push_back(*task);
        return {};
      }
      if (method == names::kGetSystemService) {
        expect_count(args, 1, method);
        // Other services give an empty value rather than an error, which as_handle turns into an
        // empty handle.
        if (string_arg(args, 0, method) != "clipboard") return {};
        if (!s.clipboard_service)
          s.clipboard_service =
              make(Kind::clipboard_service, "android.content.ClipboardManager", false, "<clipboard service>");
        return s.clipboard_service;
      }
      break;
    case Kind::toast:
      if (method == names::kShow) {
        expect_count(args, 0, method);
        // Showing does not use the toast up: a second show emits a second event with the same
        // text.
        engine::host_events::emit({{"event", "toast"}, {"text", o.text}});
        return {};
      }
      break;
    case Kind::clipboard_service:
      if (method == names::kSetPrimaryClip) {
        expect_count(args, 1, method);
        auto* clip = std::get_if<Handle>(&args[0].v);
        if (!clip || !*clip) throw BridgeError("java.lang.NullPointerException: setPrimaryClip without a clip");
        AndroidObject& c = resolve(*clip, "setPrimaryClip");
        if (c.kind != Kind::clip) throw BridgeError("java.lang.ClassCastException: " + clip->describe() + " is not a clip");
        engine::host_events::emit({{"event", "clipboard"}, {"text", c.text}});
        return {};
      }
      break;
    default:
      break;
  }
  no_method(object, method, false);
}

// Goes through call, so the platform, handle and empty-runnable checks apply here too.
void run_on_ui_thread(const Handle& activity_handle, Runnable task) {
  call(activity_handle, names::kRunOnUiThread, {Value(std::move(task))});
}

// Unlike as_handle and as_int this does not throw: an empty value and a value of another type both
// give nullopt.
std::optional<std::string> as_string(const Value& v) {
  if (auto* s = std::get_if<std::string>(&v.v)) return *s;
  return std::nullopt;
}

// An empty value is a legitimate Java null and becomes an empty handle; a string or a number is a
// type error and throws.
Handle as_handle(const Value& v) {
  if (v.is_null()) return {};
  if (auto* h = std::get_if<Handle>(&v.v)) return *h;
  throw BridgeError("the Android result is not an object");
}

std::int32_t as_int(const Value& v) {
  if (auto* i = std::get_if<std::int32_t>(&v.v)) return *i;
  throw BridgeError("the Android result is not an int");
}

}  // namespace android

// ---- platform/host_call.h, off Android ---------------------------------------------------------

namespace host_call {

void hand_over_undelivered(Call call) {
  Side& s = side();
  // A UI call made from outside the UI thread waits its turn behind the runnables already queued.
  // One made while the queue runs is written at once, as is a call for the caller's thread.
  if (call.thread == Thread::ui && !s.on_ui_thread) {
    s.ui_queue.push_back([call = std::move(call)] { write_undelivered(call); });
    return;
  }
  write_undelivered(std::move(call));
}

}  // namespace host_call

// ---- the permission requester of platform/app.h ------------------------------------------------

namespace application {

std::vector<PermissionResult> request_permissions(const std::vector<std::string>& names) {
  Side& s = side();
  // Emitted before the result is chosen, so the request is reported whichever of the paths below
  // answers it.
  engine::host_events::emit({{"event", "permissions"}, {"names", names}});
  // A custom requester takes precedence on every platform and leaves the queued answers untouched.
  if (s.custom_requester) return s.custom_requester(names);
  std::vector<PermissionResult> results(names.size(), PermissionResult::granted);
  if (!is_android() || s.permission_answers.empty()) return results;
  auto answer = std::move(s.permission_answers.front());
  s.permission_answers.pop_front();
  // Bounded by both lists: with three names and a one-entry answer, the first result is replaced
  // and the other two stay granted; surplus entries are dropped.
  for (std::size_t i = 0; i < results.size() && i < answer.size(); ++i) results[i] = answer[i];
  return results;
}

}  // namespace application

// ---- the engine's side -----------------------------------------------------------------------

namespace engine {

// An empty requester brings back the built-in answers.
void set_permission_requester(PermissionRequester requester) { side().custom_requester = std::move(requester); }

namespace android_side {

void reset(Options options) {
  Side& s = side();
  // The generation and the custom requester are carried over the assignment. Without the first,
  // the count would fall back to 1 and old ids could match new objects; the second belongs to the
  // engine's set-up and not to the Android state.
  std::uint64_t generation = s.generation + 1;
  auto requester = std::move(s.custom_requester);
  s = Side{};
  s.generation = generation;
  s.options = options;
  s.custom_requester = std::move(requester);
}

// The hook captures nothing and reaches the state when it runs, so it stays usable after a reset.
int install_frame_hook() { return add_hook(Pass::EndOfFrame, [] { run_ui_thread(); }); }

int run_ui_thread() {
  Side& s = side();
  if (s.on_ui_thread) return 0;  // a runnable asking to run the thread again
  std::deque<android::Runnable> todo;
  // Taking the whole queue first fixes what this run covers. If A and B are queued and A queues C,
  // the run returns 2 and C stays for the next one; a task that requeues itself cannot keep the
  // loop going.
  todo.swap(s.ui_queue);
  s.on_ui_thread = true;
  int ran = 0;
  for (auto& task : todo) {
    // Counted before the call, so a task that throws is included in the result.
    ++ran;
    try {
      task();
    } catch (const std::exception& e) {
      // Catching per task lets the remaining ones run and lets control reach the line that clears
      // on_ui_thread; left set, that flag would make each later run return 0.
      engine_log::write(std::string("Exception on the host UI thread: ") + e.what());
    } catch (...) {
      engine_log::write("Exception on the host UI thread");
    }
  }
  s.on_ui_thread = false;
  return ran;
}

std::size_t queued_runnables() { return side().ui_queue.size(); }
bool on_ui_thread() { return side().on_ui_thread; }

void set_answer(const std::string& method, std::optional<std::string> value) { side().answers[method] = std::move(value); }

// The presence of an entry is what makes a method fail, so clearing erases it. An answer set for
// the same method is kept and applies again afterwards.
void set_failure(const std::string& method, std::optional<std::string> error) {
  if (error)
    side().failures[method] = std::move(*error);
  else
    side().failures.erase(method);
}

// Appended behind lists still waiting, and each request that reaches them takes one list from the
// front.
void queue_permission_answers(std::vector<std::vector<application::PermissionResult>> answers) {
  for (auto& a : answers) side().permission_answers.push_back(std::move(a));
}

}  // namespace android_side
}  // namespace engine
}  // namespace kestrava
