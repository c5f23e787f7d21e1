// The C API (include/kestrava.h) over the in-process host session. Handles are ids, never
// pointers: a destroyed or made-up handle is recognised and refused instead of being followed.
#include "kestrava.h"

#include "api/call_results.h"
#include "api/kestrava_embed.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/core_classes.h"
#include "common/frame_time.h"
#include "engine/host_driver/host_session.h"
#include "engine/host_driver/protocol_lines.h"
#include "platform/host_call.h"
#include "platform/json.h"
#include "platform/rendering.h"

// Lets a C host own one core per process, with a status as the result of a call and the reason
// kept for kestrava_last_error. A call looks its handle up in a registry, is refused inside that
// core's own callback, and drives the session while holding the core's run mutex. What the session
// emits passes through deliver_line or deliver_call to the host's callback, or is kept as the
// reply of a protocol line. kestrava_start adds a thread that runs frames under the same mutex.
// kestrava_destroy unregisters the core, joins that thread and then drops the session.
struct kestrava_core {};

namespace {

namespace hd = kestrava::host_driver;
namespace host_call = kestrava::host_call;
using Line = hd::HostSession::Line;

// find hands out a shared_ptr, so a Core outlives a kestrava_destroy that overtakes a waiting
// call, although its session may be gone by then. The run mutex guards the session, callback_error
// and the reply fields. The error text has a mutex of its own, so kestrava_last_error need not
// wait for a running command.
struct Core {
  std::uint64_t id = 0;
  kestrava_event_fn on_event = nullptr;
  void* user = nullptr;
  std::mutex run;  // one call into the session at a time
  // Callers that want run but do not hold it yet. own_loop pauses between frames while this is
  // above 0, because std::mutex promises no turn to a waiting thread.
  std::atomic<int> waiting{0};
  std::unique_ptr<hd::HostSession> session;
  std::optional<std::string> callback_error;  // what the callback threw during the running call
  bool raw_lines = false;
  // The reply line of the running kestrava_handle_line, and whether it said "ok".
  std::optional<std::string> reply_line;
  bool reply_ok = false;
  std::string reply_error;

  std::mutex error_mutex;
  std::string error;

  std::mutex own_mutex;  // kestrava_start / kestrava_stop
  std::thread own;
  // Atomic because kestrava_frames and kestrava_command read it without own_mutex.
  std::atomic<bool> own_running{false};
  std::atomic<bool> own_stop{false};
  // Written by own_loop without own_mutex. stop_own and kestrava_start touch it only after joining
  // the thread, and the join orders the accesses.
  std::optional<std::string> own_failure;

  void set_error(std::string text) {
    std::lock_guard lock(error_mutex);
    error = std::move(text);
  }
};

// Guards g_cores, g_next_id and g_core_lives. kestrava_destroy lets go of it before it waits for a
// thread or a running call, so lookups are not held up.
std::mutex g_registry;
// Never destroyed: a host that exits with a core alive must not tear the engine down from a static
// destructor, after the engine's own statics are gone.
auto& g_cores = *new std::map<std::uint64_t, std::shared_ptr<Core>>;
// Counts up and never reuses an id, so an old handle cannot come to mean a newer core.
std::uint64_t g_next_id = 1;
// Needed besides g_cores, because the map is empty while a core is still being built and while one
// is being torn down, and a second engine must be kept out then too.
bool g_core_lives = false;  // from kestrava_create's start to the end of kestrava_destroy

// Per thread, so only a call made on the thread that is inside the callback is refused; other
// threads may call meanwhile.
thread_local const Core* t_in_callback = nullptr;
thread_local std::string t_error;       // the last failure of a call with no live core
thread_local std::string t_error_copy;  // what kestrava_last_error handed out

// The low three bits hold the tag 1 and the id sits above them: id 5 becomes 5 << 3 | 1 = 41, and
// id_of accepts 41 because 41 & 7 is 1, then shifts it back to 5. A real pointer aligned to 8
// bytes ends in three zero bits and is turned down.
kestrava_core* handle_of(std::uint64_t id) { return reinterpret_cast<kestrava_core*>(static_cast<std::uintptr_t>(id << 3 | 1)); }
std::optional<std::uint64_t> id_of(const kestrava_core* core) {
  const auto bits = reinterpret_cast<std::uintptr_t>(core);
  if ((bits & 7) != 1) return std::nullopt;
  return static_cast<std::uint64_t>(bits >> 3);
}

using kestrava::api::copy_out;
using kestrava::api::fail_without_core;

// The live core of a handle, or the reason there is none (set as the thread's error).
std::shared_ptr<Core> find(const kestrava_core* core, const char* function, kestrava_status& status) {
  // Assumed bad until the map has the id, so both failure returns already carry the right status.
  status = KESTRAVA_ERROR_INVALID_HANDLE;
  if (!core) {
    t_error = std::string(function) + ": the core is NULL";
    return nullptr;
  }
  const std::optional<std::uint64_t> id = id_of(core);
  std::lock_guard lock(g_registry);
  if (id) {
    auto it = g_cores.find(*id);
    if (it != g_cores.end()) {
      status = KESTRAVA_OK;
      return it->second;
    }
  }
  // An id below g_next_id was handed out once, so its absence means it was destroyed. With
  // g_next_id at 4, id 2 is reported as destroyed and id 9 as never made. The registry lock is
  // still held for this read.
  if (id && *id > 0 && *id < g_next_id)
    t_error = std::string(function) + ": core " + std::to_string(*id) + " was destroyed";
  else
    t_error = std::string(function) + ": not a core this library made";
  return nullptr;
}

// Refuses a call made from inside the core's own callback: it would wait for itself.
bool from_callback(Core& c, const char* function) {
  if (t_in_callback != &c) return false;
  c.set_error(std::string(function) + ": called from inside this core's callback; return from the callback first");
  return true;
}

void deliver(Core& c, const kestrava_event& event) {
  if (!c.on_event) return;
  // Saved and put back rather than cleared, so a callback nested inside another leaves the outer
  // mark in place.
  const Core* outer = t_in_callback;
  t_in_callback = &c;
  try {
    c.on_event(c.user, &event);
  } catch (const std::exception& e) {
    // The exception must not unwind through the session that is emitting the event, so its text is
    // kept and the running call turns it into a status afterwards. The first one thrown in a call
    // wins.
    if (!c.callback_error) c.callback_error = std::string("the event callback threw: ") + e.what();
  } catch (...) {
    if (!c.callback_error) c.callback_error = "the event callback threw something that is not a std::exception";
  }
  t_in_callback = outer;
}

void deliver_line(Core& c, const Line& e) {
  const std::string name = e.value("event", std::string());
  if (name.empty()) {
    // A line without "event" is the reply to a protocol line: kestrava_handle_line returns it.
    c.reply_line = e.dump(-1, ' ', false, Line::error_handler_t::replace);
    // A reply without "ok" counts as refused, and one without "error" gets the plain text
    // "refused".
    c.reply_ok = e.value("ok", false);
    c.reply_error = c.reply_ok ? std::string() : e.value("error", std::string("refused"));
    return;
  }
  // Host calls come as values (deliver_call), unless the host takes the lines as they are.
  if (name == "hostcall" && !c.raw_lines) return;
  const std::string json = e.dump(-1, ' ', false, Line::error_handler_t::replace);
  std::string text;
  // Its strings point into name, json and text above, so they last until deliver returns; a host
  // that wants them longer has to copy them.
  kestrava_event event{};
  event.name = name.c_str();
  event.json = json.c_str();
  if (c.raw_lines) {
    event.kind = KESTRAVA_EVENT_LINE;
  } else if (name == "log") {
    text = e.value("text", std::string());
    event.kind = KESTRAVA_EVENT_LOG;
    event.text = text.c_str();
  } else {
    event.kind = KESTRAVA_EVENT_OTHER;
  }
  deliver(c, event);
}

// Describes one host call twice, as JSON text and as a C struct, so the host can use either. The
// struct borrows its pointers from call and from locals here and is good for the length of the
// callback.
void deliver_call(Core& c, const host_call::Call& call) {
  Line line = {{"event", "hostcall"},
               {"method", call.method},
               {"variant", call.variant},
               {"target", call.target == host_call::Target::static_method ? "static" : "instance"},
               {"thread", call.thread == host_call::Thread::ui ? "ui" : "caller"}};
  Line args = Line::array();
  // One pointer list per argument. The outer vector is sized up front and data() is taken after
  // the inner list is filled, so no later growth can leave out.texts dangling.
  std::vector<std::vector<const char*>> texts(call.args.size());
  std::vector<kestrava_arg> c_args(call.args.size());
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    const host_call::Arg& a = call.args[i];
    kestrava_arg& out = c_args[i];
    if (a.kind == host_call::Arg::Kind::texts) {
      for (const std::string& t : a.texts) texts[i].push_back(t.c_str());
      out.kind = KESTRAVA_ARG_TEXTS;
      out.texts = texts[i].data();
      out.text_count = texts[i].size();
      args.push_back(a.texts);
    } else {
      out.kind = a.kind == host_call::Arg::Kind::object ? KESTRAVA_ARG_OBJECT : KESTRAVA_ARG_TEXT;
      out.text = a.text.c_str();
      args.push_back(a.text);
    }
  }
  line["args"] = std::move(args);
  line["delivered"] = call.delivered;
  if (call.error) line["error"] = *call.error;
  const std::string json = line.dump(-1, ' ', false, Line::error_handler_t::replace);
  kestrava_host_call c_call{};
  c_call.method = call.method.c_str();
  c_call.variant = call.variant.c_str();
  c_call.instance = call.target == host_call::Target::instance_method;
  c_call.ui_thread = call.thread == host_call::Thread::ui;
  c_call.args = c_args.data();
  c_call.arg_count = c_args.size();
  c_call.delivered = call.delivered;
  c_call.error = call.error ? call.error->c_str() : nullptr;
  kestrava_event event{};
  event.kind = KESTRAVA_EVENT_HOST_CALL;
  event.name = "hostcall";
  event.json = json.c_str();
  event.call = &c_call;
  deliver(c, event);
}

// A call that found the core just before another thread destroyed it.
kestrava_status destroyed_meanwhile(const Core& c) {
  // Set on the thread and not on the core: the handle has left the registry, so
  // kestrava_last_error will fall back to t_error.
  t_error = "core " + std::to_string(c.id) + " was destroyed while the call waited for it";
  return KESTRAVA_ERROR_INVALID_HANDLE;
}

// Runs one command with the core held; the reply goes to *reply when given.
kestrava_status run_command(Core& c, const Line& command, Line* reply = nullptr) {
  // Counted before the lock and uncounted once it is held, so own_loop can see this caller for as
  // long as it waits.
  c.waiting++;
  std::lock_guard lock(c.run);
  c.waiting--;
  // find succeeded before the wait for run, and kestrava_destroy may have reset the session in
  // between.
  if (!c.session) return destroyed_meanwhile(c);
  c.callback_error.reset();
  Line r;
  try {
    r = c.session->handle(command);
  } catch (const std::exception& e) {
    c.set_error(std::string("the core failed: ") + e.what());
    return KESTRAVA_ERROR_FAILED;
  }
  // Handed over before the checks below, so kestrava_command can return the reply of a refused
  // command or of one whose callback threw.
  if (reply) *reply = r;
  // Checked before "ok": when the callback threw and the command was refused as well, the host
  // gets KESTRAVA_ERROR_CALLBACK.
  if (c.callback_error) {
    c.set_error(*c.callback_error);
    return KESTRAVA_ERROR_CALLBACK;
  }
  if (!r.value("ok", false)) {
    c.set_error(r.value("error", std::string("refused")));
    return KESTRAVA_ERROR_REFUSED;
  }
  return KESTRAVA_OK;
}

// A C string from the host, bounded like a protocol line.
bool bounded(Core& c, const char* text, const char* function, const char* what) {
  if (!text) {
    c.set_error(std::string(function) + ": " + what + " is NULL");
    return false;
  }
  // Looks at most one byte past the limit: a text of exactly kMaxLineBytes passes, one byte more
  // fails, and the search for a terminator stops there.
  if (::strnlen(text, hd::kMaxLineBytes + 1) > hd::kMaxLineBytes) {
    c.set_error(std::string(function) + ": " + what + " is longer than 16 MB");
    return false;
  }
  return true;
}

// The scenes installed next to this library (PREFIX/lib/libkestrava.so: PREFIX/share/kestrava/scenes),
// else the ones the host session finds.
std::filesystem::path library_scenes() {
  // dladdr on a function of this library names the file it was loaded from, and canonical resolves
  // symbolic links, so a linked library leads to its real prefix. /opt/k/lib/libkestrava.so gives
  // /opt/k/share/kestrava/scenes.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&kestrava_version), &info) && info.dli_fname) {
    std::error_code ec;
    const auto lib = std::filesystem::canonical(info.dli_fname, ec);
    if (!ec) {
      const auto installed = lib.parent_path().parent_path() / "share" / "kestrava" / "scenes";
      // The folder counts only with its scene list in it; a bare or missing folder falls through
      // to the default search.
      if (std::filesystem::is_regular_file(installed / "scene-list.json", ec)) return installed;
    }
  }
  return hd::default_scenes_dir();
}

// Seventeen significant digits bring a double back exactly when it is parsed: 30 stays "30", while
// 29.97 becomes "29.969999999999999".
std::string number_text(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}


// Body of the thread kestrava_start makes. It runs one frame per turn and lets go of run between
// turns, until own_stop is set or a frame fails. A failure is only recorded here; stop_own reports
// it.
void own_loop(Core& c) {
  const Line one = {{"cmd", "frames"}, {"count", 1}};
  while (!c.own_stop) {
    {
      std::lock_guard lock(c.run);
      c.callback_error.reset();
      try {
        const Line r = c.session->handle(one);
        if (!r.value("ok", false)) c.own_failure = r.value("error", std::string("refused"));
      } catch (const std::exception& e) {
        // Caught here because an exception that leaves a thread's function ends the process.
        c.own_failure = std::string("the core failed: ") + e.what();
      }
      // A failure of the frame itself takes precedence over what the callback threw.
      if (c.callback_error && !c.own_failure) c.own_failure = *c.callback_error;
      // Leaving the scope frees run. The thread object stays joinable until stop_own or
      // kestrava_start joins it.
      if (c.own_failure) break;
    }
    // Calls from other threads go between frames.
    while (c.waiting > 0 && !c.own_stop) std::this_thread::yield();
  }
  c.own_running = false;
}

// A core that was never started has nothing to join and gives KESTRAVA_OK. After a failed run the
// first call returns KESTRAVA_ERROR_FAILED with the reason and clears it, so a second call returns
// KESTRAVA_OK. own_mutex keeps two callers from joining the same thread.
kestrava_status stop_own(Core& c) {
  std::lock_guard lock(c.own_mutex);
  if (c.own.joinable()) {
    c.own_stop = true;
    // Waits for the frame in progress, since own_loop looks at own_stop between frames.
    c.own.join();
  }
  c.own_running = false;
  if (c.own_failure) {
    c.set_error("the core's thread stopped: " + *c.own_failure);
    c.own_failure.reset();
    return KESTRAVA_ERROR_FAILED;
  }
  return KESTRAVA_OK;
}

}  // namespace

namespace kestrava::api {

// Claims the one core slot, turns the options into the words parse_host_options reads, builds the
// session, and only then registers the core and hands out its handle. Once the slot is claimed, a
// failure path has to call release, or later creates would get KESTRAVA_ERROR_BUSY.
kestrava_status create_core(const kestrava_options* given, const Embedding& how, kestrava_core** out,
                            std::string* reason) {
  auto refuse = [reason](kestrava_status status, std::string why, std::string text) {
    if (reason) *reason = std::move(why);
    return fail_without_core(status, std::move(text));
  };
  if (!out) return fail_without_core(KESTRAVA_ERROR_INVALID_ARGUMENT, "kestrava_create: out is NULL");
  *out = nullptr;
  if (!given) return fail_without_core(KESTRAVA_ERROR_INVALID_ARGUMENT, "kestrava_create: options is NULL");
  // A host built against the first version hands the shorter struct: the fields it lacks keep
  // their defaults.
  constexpr std::size_t first_version_size = offsetof(kestrava_options, app_id);
  if (given->struct_size < first_version_size)
    return fail_without_core(KESTRAVA_ERROR_INVALID_ARGUMENT,
                             "kestrava_create: options.struct_size is " + std::to_string(given->struct_size) +
                                 ", expected " + std::to_string(sizeof(kestrava_options)) +
                                 " (call kestrava_options_init first)");
  kestrava_options whole;
  kestrava_options_init(&whole);
  // Copies the smaller of the two sizes over the defaults, so the tail of a struct longer than
  // this library's is ignored.
  std::memcpy(&whole, given, std::min(given->struct_size, sizeof whole));
  whole.struct_size = sizeof whole;
  const kestrava_options* options = &whole;
  // Unlike from_callback, this refuses inside the callback of whichever core is calling.
  if (t_in_callback)
    return fail_without_core(KESTRAVA_ERROR_WRONG_THREAD, "kestrava_create: called from inside a core's callback");
  {
    std::lock_guard lock(g_registry);
    if (g_core_lives) {
      std::string which = g_cores.empty() ? std::string("one is being destroyed")
                                          : "core " + std::to_string(g_cores.begin()->first) + " lives";
      const std::string text = "one core a process, and " + which + ": the engine is process-wide, destroy that core first";
      return refuse(KESTRAVA_ERROR_BUSY, text, "kestrava_create: " + text);
    }
    // Claimed under the lock but kept while the session is built without it, so a second create
    // fails at once instead of waiting.
    g_core_lives = true;
  }
  auto release = [] {
    std::lock_guard lock(g_registry);
    g_core_lives = false;
  };

  std::vector<std::string> args;
  // A C host may store any int in the enum: it is read as the int it is, never as a platform first.
  std::underlying_type_t<kestrava_platform> platform;
  std::memcpy(&platform, &options->platform, sizeof platform);
  if (platform != KESTRAVA_PLATFORM_DESKTOP && platform != KESTRAVA_PLATFORM_ANDROID) {
    release();
    return fail_without_core(KESTRAVA_ERROR_INVALID_ARGUMENT, "kestrava_create: options.platform is " +
                                                                  std::to_string(platform) +
                                                                  ", not KESTRAVA_PLATFORM_DESKTOP or _ANDROID");
  }
  // Sizes and rates are passed on unchecked, 720 by 1280 as "720x1280"; a std::invalid_argument
  // raised while they are parsed becomes KESTRAVA_ERROR_INVALID_ARGUMENT below.
  args = {"--platform", platform == KESTRAVA_PLATFORM_ANDROID ? "android" : "desktop",
          "--screen", std::to_string(options->screen_width) + "x" + std::to_string(options->screen_height),
          "--fps", number_text(options->fps), "--seed", std::to_string(options->seed),
          "--log-enabled", options->log_enabled ? "true" : "false"};
  if (options->realtime) args.push_back("--realtime");
  if (options->data_dir) args.insert(args.end(), {"--data", options->data_dir});
  if (options->videos_dir) args.insert(args.end(), {"--videos", options->videos_dir});
  if (options->scenes_dir) args.insert(args.end(), {"--scenes", options->scenes_dir});
  if (options->now) args.insert(args.end(), {"--now", options->now});
  if (options->app_id) args.insert(args.end(), {"--app-id", options->app_id});
  if (options->app_version) args.insert(args.end(), {"--app-version", options->app_version});
  args.insert(args.end(), {"--sdk-int", std::to_string(options->sdk_int)});
  if (options->locale) args.insert(args.end(), {"--locale", options->locale});
  if (options->video_size) args.insert(args.end(), {"--video-size", options->video_size});
  // A bit rate of 0 means not given: the word is left out and the parsed options keep their own
  // value.
  if (options->bit_rate != 0) args.insert(args.end(), {"--bitrate", std::to_string(options->bit_rate)});
  // This option bypasses the word list and is set on HostOptions directly, so its empty case has
  // to be caught here.
  if (options->recordings_dir && !*options->recordings_dir) {
    release();
    return fail_without_core(KESTRAVA_ERROR_INVALID_ARGUMENT, "kestrava_create: options.recordings_dir is empty");
  }

  auto core = std::make_shared<Core>();
  core->on_event = options->on_event;
  core->user = options->user;
  core->raw_lines = options->raw_lines != 0;
  try {
    hd::HostOptions ho = hd::parse_host_options(args);
    if (!options->scenes_dir && how.scenes_beside_library) ho.scenes_dir = library_scenes();
    if (options->recordings_dir) ho.recordings_dir = options->recordings_dir;
    ho.class_registrations = how.classes.empty() ? kestrava::app::core_class_registrations() : how.classes;
    // The callbacks hold a bare pointer because the Core owns the session; a shared_ptr in them
    // would form a cycle and neither would ever be freed.
    Core* c = core.get();
    hd::TypedEvents typed;
    // Host calls come typed through deliver_call, and deliver_line drops their line. With
    // raw_lines this stays unset and deliver_line passes the line on, so the host hears of a call
    // once either way.
    if (!core->raw_lines) typed.host_call = [c](const host_call::Call& call) { deliver_call(*c, call); };
    std::lock_guard lock(core->run);
    // on_event, user and raw_lines are set before this, because a line emitted during construction
    // would go straight to deliver_line.
    core->session = std::make_unique<hd::HostSession>(ho, [c](const Line& e) { deliver_line(*c, e); }, typed);
  } catch (const std::invalid_argument& e) {
    release();
    return refuse(KESTRAVA_ERROR_INVALID_ARGUMENT, e.what(), std::string("kestrava_create: ") + e.what());
  } catch (const std::exception& e) {
    release();
    return refuse(KESTRAVA_ERROR_FAILED, e.what(), std::string("kestrava_create: the core did not start: ") + e.what());
  }
  std::lock_guard lock(g_registry);
  // Taken only after the session stands, so a failed create uses up no id.
  core->id = g_next_id++;
  g_cores[core->id] = core;
  *out = handle_of(core->id);
  return KESTRAVA_OK;
}

kestrava_status fail_without_core(kestrava_status status, std::string text) {
  t_error = std::move(text);
  return status;
}

char* copy_out(const std::string& text) {
  // malloc, because kestrava_free releases it with std::free. The extra byte is the terminator.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace kestrava::api

extern "C" {

const char* kestrava_version(void) { return KESTRAVA_VERSION_TEXT; }

int kestrava_abi_version(void) { return KESTRAVA_ABI_VERSION; }

// create_core starts from these values too, so a default changed here also reaches hosts whose
// shorter struct lacks the field.
void kestrava_options_init(kestrava_options* options) {
  if (!options) return;
  *options = kestrava_options{};
  options->struct_size = sizeof(kestrava_options);
  options->platform = KESTRAVA_PLATFORM_DESKTOP;
  options->screen_width = 720;
  options->screen_height = 1280;
  options->fps = 30;
  options->seed = 1;
  options->sdk_int = 33;
}

kestrava_status kestrava_create(const kestrava_options* options, kestrava_core** out) {
  return kestrava::api::create_core(options, {}, out);
}

// The order matters: unregistering first keeps new calls from finding the core, joining its thread
// ends the frames, and taking run waits for a call in progress before the session goes.
// g_core_lives falls last, which lets the next kestrava_create in.
kestrava_status kestrava_destroy(kestrava_core* handle) {
  kestrava_status status;
  std::shared_ptr<Core> c = find(handle, "kestrava_destroy", status);
  if (!c) return status;
  if (from_callback(*c, "kestrava_destroy")) return KESTRAVA_ERROR_WRONG_THREAD;
  {
    std::lock_guard lock(g_registry);
    // Two threads may both get past find with the same handle; erase returns 1 for one of them,
    // and the other is told the core was destroyed.
    if (g_cores.erase(c->id) == 0)
      return fail_without_core(KESTRAVA_ERROR_INVALID_HANDLE,
                               "kestrava_destroy: core " + std::to_string(c->id) + " was destroyed");
  }
  stop_own(*c);
  {
    // Calls still waiting for run find the session empty afterwards and return through
    // destroyed_meanwhile.
    std::lock_guard lock(c->run);
    try {
      c->session.reset();
    } catch (...) {
      // The engine's teardown does not throw; nothing is left to report to once the handle is gone.
    }
  }
  std::lock_guard lock(g_registry);
  g_core_lives = false;
  return KESTRAVA_OK;
}

kestrava_status kestrava_message(kestrava_core* handle, const char* object, const char* op, const char* arg) {
  kestrava_status status;
  std::shared_ptr<Core> c = find(handle, "kestrava_message", status);
  if (!c) return status;
  if (from_callback(*c, "kestrava_message")) return KESTRAVA_ERROR_WRONG_THREAD;
  if (!bounded(*c, object, "kestrava_message", "object") || !bounded(*c, op, "kestrava_message", "op") ||
      (arg && !bounded(*c, arg, "kestrava_message", "arg")))
    return KESTRAVA_ERROR_INVALID_ARGUMENT;
  Line command = {{"cmd", "message"}, {"object", object}, {"op", op}};
  // A NULL arg leaves the key out of the command, while an empty string is sent as "".
  if (arg) command["arg"] = arg;
  return run_command(*c, command);
}

kestrava_status kestrava_answer(kestrava_core* handle, const char* method, const char* value) {
  kestrava_status status;
  std::shared_ptr<Core> c = find(handle, "kestrava_answer", status);
  if (!c) return status;
  if (from_callback(*c, "kestrava_answer")) return KESTRAVA_ERROR_WRONG_THREAD;
  if (!bounded(*c, method, "kestrava_answer", "method") || (value && !bounded(*c, value, "kestrava_answer", "value")))
    return KESTRAVA_ERROR_INVALID_ARGUMENT;
  // Unlike the arg of kestrava_message, a NULL value is sent, as JSON null.
  Line command = {{"cmd", "answer"}, {"method", method}, {"value", nullptr}};
  if (value) command["value"] = value;
  return run_command(*c, command);
}

kestrava_status kestrava_frames(kestrava_core* handle, int64_t count) {
  kestrava_status status;
  std::shared_ptr<Core> c = find(handle, "kestrava_frames", status);
  if (!c) return status;
  if (from_callback(*c, "kestrava_frames")) return KESTRAVA_ERROR_WRONG_THREAD;
  if (c->own_running) {
    c->set_error("kestrava_frames: the core runs its frames on its own thread; kestrava_stop first");
    return KESTRAVA_ERROR_BUSY;
  }
  // 0 is allowed, and so is kMaxFramesPerCommand itself.
  if (count < 0 || count > hd::kMaxFramesPerCommand) {
    c->set_error("kestrava_frames: count must be from 0 to " + std::to_string(hd::kMaxFramesPerCommand) + ", got " +
                 std::to_string(count));
    return KESTRAVA_ERROR_INVALID_ARGUMENT;
  }
  return run_command(*c, {{"cmd", "frames"}, {"count", count}});
}

kestrava_status kestrava_command(kestrava_core* handle, const char* json, char** reply) {
  // Cleared before anything can fail, so the host may pass the result to kestrava_free whatever
  // the status.
  if (reply) *reply = nullptr;
  kestrava_status status;
  std::shared_ptr<Core> c = find(handle, "kestrava_command", status);
  if (!c) return status;
  if (from_callback(*c, "kestrava_command")) return KESTRAVA_ERROR_WRONG_THREAD;
  if (!bounded(*c, json, "kestrava_command", "json")) return KESTRAVA_ERROR_INVALID_ARGUMENT;
  Line command;
  try {
    command = kestrava::parse_json<Line>(json);
  } catch (const std::exception& e) {
    c->set_error(std::string("kestrava_command: not a JSON object: ") + e.what());
    return KESTRAVA_ERROR_INVALID_ARGUMENT;
  }
  if (!command.is_object()) {
    c->set_error("kestrava_command: not a JSON object");
    return KESTRAVA_ERROR_INVALID_ARGUMENT;
  }
  // Only the commands that run frames are refused while the core runs its own; others take their
  // turn between two frames.
  if (c->own_running && command.contains("cmd") && (command["cmd"] == "frames" || command["cmd"] == "run_until")) {
    c->set_error("kestrava_command: the core runs its frames on its own thread; kestrava_stop first");
    return KESTRAVA_ERROR_BUSY;
  }
  Line r;
  status = run_command(*c, command, &r);
  // With these three statuses the session did return a reply. With the others *reply stays NULL.
  if (reply && (status == KESTRAVA_OK || status == KESTRAVA_ERROR_REFUSED || status == KESTRAVA_ERROR_CALLBACK)) {
    *reply = copy_out(r.dump(-1, ' ', false, Line::error_handler_t::replace));
  }
  return status;
}

kestrava_status kestrava_handle_line(kestrava_core* handle, const char* line, size_t size, char** reply) {
  if (reply) *reply = nullptr;
  kestrava_status status;
  std::shared_ptr<Core> c = find(handle, "kestrava_handle_line", status);
  if (!c) return status;
  if (from_callback(*c, "kestrava_handle_line")) return KESTRAVA_ERROR_WRONG_THREAD;
  // The size alone decides: an overlong line is not read, so even a NULL pointer gets as far as
  // refuse_long_line.
  const bool too_long = size > hd::kMaxLineBytes;
  if (!line && !too_long) {
    c->set_error("kestrava_handle_line: line is NULL");
    return KESTRAVA_ERROR_INVALID_ARGUMENT;
  }
  c->waiting++;
  std::lock_guard lock(c->run);
  c->waiting--;
  if (!c->session) return destroyed_meanwhile(*c);
  c->callback_error.reset();
  // The reply comes back through deliver_line during the call. Clearing it first keeps an earlier
  // reply from passing for this one.
  c->reply_line.reset();
  try {
    if (too_long)
      c->session->refuse_long_line();
    else
      c->session->handle_line(std::string_view(line, size));
  } catch (const std::exception& e) {
    c->set_error(std::string("the core failed: ") + e.what());
    return KESTRAVA_ERROR_FAILED;
  }
  if (!c->reply_line) {
    c->set_error("kestrava_handle_line: the core wrote no reply");
    return KESTRAVA_ERROR_FAILED;
  }
  // Copied before the status is settled, so a refused line still gives the host its reply.
  if (reply) *reply = copy_out(*c->reply_line);
  if (c->callback_error) {
    c->set_error(*c->callback_error);
    return KESTRAVA_ERROR_CALLBACK;
  }
  if (!c->reply_ok) {
    c->set_error(c->reply_error);
    return KESTRAVA_ERROR_REFUSED;
  }
  return KESTRAVA_OK;
}

void kestrava_free(char* text) { std::free(text); }

kestrava_status kestrava_start(kestrava_core* handle) {
  kestrava_status status;
  std::shared_ptr<Core> c = find(handle, "kestrava_start", status);
  if (!c) return status;
  if (from_callback(*c, "kestrava_start")) return KESTRAVA_ERROR_WRONG_THREAD;
  std::lock_guard lock(c->own_mutex);
  if (c->own_running) {
    c->set_error("kestrava_start: the core already runs on its own thread");
    return KESTRAVA_ERROR_BUSY;
  }
  if (c->own.joinable()) c->own.join();  // it stopped by itself after a failure
  // A failure that kestrava_stop never collected is dropped here.
  c->own_failure.reset();
  c->own_stop = false;
  // Set before the thread exists, so a kestrava_frames or second kestrava_start right after this
  // one already sees the core as busy.
  c->own_running = true;
  // A bare pointer is enough for own_loop, because kestrava_destroy joins the thread through
  // stop_own before it gives up its own reference.
  Core* raw = c.get();
  c->own = std::thread([raw] { own_loop(*raw); });
  return KESTRAVA_OK;
}

kestrava_status kestrava_stop(kestrava_core* handle) {
  kestrava_status status;
  std::shared_ptr<Core> c = find(handle, "kestrava_stop", status);
  if (!c) return status;
  if (from_callback(*c, "kestrava_stop")) return KESTRAVA_ERROR_WRONG_THREAD;
  return stop_own(*c);
}

kestrava_status kestrava_read_frame(kestrava_core* handle, uint8_t* pixels, size_t size, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  kestrava_status status;
  std::shared_ptr<Core> c = find(handle, "kestrava_read_frame", status);
  if (!c) return status;
  if (from_callback(*c, "kestrava_read_frame")) return KESTRAVA_ERROR_WRONG_THREAD;
  c->waiting++;
  std::lock_guard lock(c->run);
  c->waiting--;
  if (!c->session) return destroyed_meanwhile(*c);
  const kestrava::rendering::FrameView frame =
      kestrava::time::frame_count() > 0 ? kestrava::rendering::last_frame() : kestrava::rendering::FrameView{};
  if (!frame.rgba || frame.width <= 0 || frame.height <= 0) {
    c->set_error("kestrava_read_frame: no frame has been drawn yet: run frames first");
    return KESTRAVA_ERROR_NO_FRAME;
  }
  // Written before the buffer is checked, so a host can call with NULL pixels, learn the size from
  // KESTRAVA_ERROR_BUFFER_TOO_SMALL and call again.
  if (width) *width = frame.width;
  if (height) *height = frame.height;
  // Four bytes a pixel, counted in size_t: 720 by 1280 gives rows of 2880 bytes and a need of
  // 3686400.
  const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
  const std::size_t need = row * static_cast<std::size_t>(frame.height);
  if (!pixels || size < need) {
    c->set_error("kestrava_read_frame: the frame needs " + std::to_string(need) + " bytes, the buffer has " +
                 std::to_string(pixels ? size : 0));
    return KESTRAVA_ERROR_BUFFER_TOO_SMALL;
  }
  // Copied row by row because the source rows lie frame.stride apart, while the host's buffer has
  // no gaps between rows.
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(pixels + row * static_cast<std::size_t>(y), frame.rgba + frame.stride * y, row);
  return KESTRAVA_OK;
}

const char* kestrava_last_error(const kestrava_core* handle) {
  std::shared_ptr<Core> c;
  // A NULL, made-up or destroyed handle ends up with no core here and gets this thread's own last
  // error instead.
  if (const std::optional<std::uint64_t> id = handle ? id_of(handle) : std::nullopt) {
    std::lock_guard lock(g_registry);
    auto it = g_cores.find(*id);
    if (it != g_cores.end()) c = it->second;
  }
  if (c) {
    std::lock_guard lock(c->error_mutex);
    // Copied into thread storage, so the returned pointer holds until this thread asks again, even
    // if another thread sets a new error. A successful call does not clear the old text.
    t_error_copy = c->error;
  } else {
    t_error_copy = t_error;
  }
  return t_error_copy.c_str();
}

}  // extern "C"
