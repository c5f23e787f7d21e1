/*
 * Runs the engine under the control of JSON commands and turns what happens inside it into JSON
 * lines. The constructor builds the engine's options, starts the engine and then attaches
 * listeners for logs, events and failures, which all write through one locked emit. A command line
 * is parsed, looked up in a table of handlers and answered with one reply, written after the
 * events the command caused on the way. Handlers share the session's State through a Context, and
 * those that need a running scene load the first one on demand. Teardown goes the other way: the
 * engine ends while the listeners are still attached.
 */
#include "engine/host_driver/host_session.h"

#include <stdlib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "common/frame_time.h"
#include "common/log.h"
#include "common/random.h"
#include "engine/android/android_side.h"
#include "engine/android/application.h"
#include "engine/android/host_events.h"
#include "engine/archive/theme_load_failures.h"
#include "engine/host_driver/protocol_lines.h"
#include "engine/host_driver/protocol_values.h"
#include "engine/render/renderer.h"
#include "engine/scene/class_registry.h"
#include "engine/scene/device_clock.h"
#include "engine/scene/input.h"
#include "engine/scene/world.h"
#include "engine/settings/settings_store.h"
#include "engine/startup/engine.h"
#include "platform/component_registry.h"
#include "platform/input.h"
#include "platform/json.h"
#include "platform/rendering.h"
#include "platform/scene.h"
#include "platform/shaders.h"
#include "platform/stored_settings.h"

namespace kestrava::host_driver {

using Line = HostSession::Line;

namespace {

// Listeners and the log switch belong to the whole process, so two sessions at once would receive
// each other's events. The constructor tests this flag and sets it as its last step; the
// destructor clears it.
bool g_session_open = false;

std::filesystem::path make_temp_data_dir() {
  std::string templ = (std::filesystem::temp_directory_path() / "kestrava-host-XXXXXX").string();
  // mkdtemp replaces the X's inside `templ` itself, so after success the string holds the name of
  // the folder that was made.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary data folder in " + templ);
  return templ;
}

// Only the three exact words pass. Another string, or a value that is not a string, ends in a
// CommandError, which handle turns into a failed reply.
application::PermissionResult permission_from(const Line& j) {
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s == "granted") return application::PermissionResult::granted;
    if (s == "denied") return application::PermissionResult::denied;
    if (s == "ask_again") return application::PermissionResult::ask_again;
  }
  throw CommandError("permission results are \"granted\", \"denied\" or \"ask_again\", got " + dump_text(j));
}

}  // namespace

// What outlives a single command. The listeners hold a raw pointer to this object, so it lives
// behind a unique_ptr at a fixed address and must not go before they are removed.
struct HostSession::State {
  Output output;
  // Recursive, because a watch or an output that itself causes a log line re-enters emit on the
  // same thread and would deadlock on a plain mutex.
  std::recursive_mutex out_mutex;
  int log_sink = 0;
  int event_listener = 0;
  int load_failure_listener = 0;
  // Stays 0 when the caller gave no typed receiver for host calls; the destructor then has nothing
  // to remove.
  int host_call_sink = 0;
  int capture_listener = 0;
  int failure_listener = 0;  // 0: the host takes no failure reports
  std::optional<std::filesystem::path> temp_data;
  // True once the first scene has been loaded through ensure_started.
  bool started = false;
  std::function<void(const Line&)> watch;  // run_until's condition
  // When the last live frame ran, or the last frame with a given step in a realtime session. Empty
  // until then.
  std::optional<std::chrono::steady_clock::time_point> last_frame;
  std::optional<engine::Engine> engine;

  // Does nothing when the caller named the data folder, so a user's own folder is never deleted
  // here. Errors are dropped, since this also runs from the destructor and while another exception
  // is on its way.
  void remove_temp_data() {
    if (!temp_data) return;
    std::error_code ec;
    std::filesystem::remove_all(*temp_data, ec);
    temp_data.reset();
  }

  // One lock covers both the watch and the output, so lines from several threads are written whole
  // and the watch sees them in the order they are written. Replies pass through here as well, so a
  // watch has to cope with lines that have no "event".
  void emit(const Line& e) {
    std::lock_guard lock(out_mutex);
    if (watch) watch(e);
    output(e);
  }
};

// The listeners are attached only after the engine has started, so a failed start has just the
// temporary folder to undo.
HostSession::HostSession(const HostOptions& options, Output output, TypedEvents typed)
    : options_(options), state_(std::make_unique<State>()) {
  if (g_session_open) throw std::runtime_error("a host session is already open in this process");
  state_->output = std::move(output);

  std::filesystem::path scenes_dir = options_.scenes_dir.empty() ? default_scenes_dir() : options_.scenes_dir;
  // A folder the caller named goes to the engine even if it holds no scene list. A default folder
  // without one only gives a log line, and the session opens with nothing to load.
  bool scenes_required = !options_.scenes_dir.empty();
  Json app_settings = engine::read_app_settings(scenes_dir);
  // Indexing creates the entry as null when it is absent, so a missing record and an explicit null
  // both become an empty object. Any other type is refused, as the log switch could not be stored
  // in it.
  Json& record = app_settings["APPMANAGER"];
  if (record.is_null()) record = Json::object();
  if (!record.is_object())
    throw std::runtime_error((scenes_dir / engine::kAppSettingsFileName).string() + ": APPMANAGER must be an object");
  // Overrides whatever the settings file says, so the option alone decides.
  record["isLogEnabled"] = options_.log_enabled;

  engine::EngineOptions engine_options;
  engine_options.platform = options_.platform;
  engine_options.app_version = options_.app_version;
  engine_options.app_id = options_.app_id;
  engine_options.screen_width = options_.screen_width;
  engine_options.screen_height = options_.screen_height;
  engine_options.app_settings = std::move(app_settings);
  engine_options.sdk_int = options_.sdk_int;
  engine_options.locale = options_.locale;
  if (std::filesystem::exists(scenes_dir / "scene-list.json") || scenes_required) {
    engine_options.scenes_dir = scenes_dir;
  } else {
    engine_log::write("kestrava host: no scene list in " + scenes_dir.string() + "; nothing can be loaded");
  }
  engine_options.seed = options_.seed;
  if (options_.now) {
    LocalDateTime t;
    engine::parse_date_time(*options_.now, t);
    engine_options.device_start = t;
  }
  // The two modes are opposites: fixed steps run without the sound device, while realtime frames
  // follow the clock and open it.
  engine_options.fixed_step = !options_.realtime;
  engine_options.sound_device = options_.realtime;
  engine_options.class_registrations = options_.class_registrations;

  if (options_.data_dir) {
    engine_options.settings_dir = *options_.data_dir;
  } else {
    state_->temp_data = make_temp_data_dir();
    engine_options.settings_dir = *state_->temp_data;
  }
  const std::filesystem::path data = *engine_options.settings_dir;
  // On Android the folder is left unset here, because the host names it when asked.
  if (options_.platform == application::Platform::desktop) {
    if (options_.videos_dir) {
      engine_options.video_folder = options_.videos_dir->string();
    } else {
      std::error_code ec;
      // Only the default folder is created; one given with --videos is passed on as it is. A
      // failure is not reported at this point.
      std::filesystem::create_directories(data / "videos", ec);
      engine_options.video_folder = (data / "videos").string();
    }
  }
  engine_options.recording_folder = options_.recordings_dir ? *options_.recordings_dir : data / "recordings";
  engine_options.render_threads = options_.render_threads;
  engine_options.screen_seen = options_.screen_seen;
  engine_options.video_bit_rate = options_.video_bit_rate;
  engine_options.video_size = options_.video_size;
  // Comes after the plain size so that the screen's size wins if both are set.
  if (options_.video_size_of_screen) engine_options.video_size = VideoSize{options_.screen_width, options_.screen_height};
  try {
    state_->engine.emplace(std::move(engine_options));
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the temporary folder
    // has to be removed here.
    state_->remove_temp_data();
    throw;
  }

  State* st = state_.get();
  // From here to the end of the session log lines leave as "log" events, not on standard error.
  engine_log::set_stderr_enabled(false);
  st->log_sink = engine_log::add_sink([st](std::string_view line) { st->emit({{"event", "log"}, {"text", std::string(line)}}); });
  st->event_listener = engine::host_events::add_listener([st](const Line& e) { st->emit(e); });
  if (typed.host_call) st->host_call_sink = host_call::add_sink(std::move(typed.host_call));
  // The typed receiver is called first, with the full report and without the output lock held; the
  // JSON line follows. The theme load listener below keeps the same order.
  st->capture_listener = capture_report::add_listener([st, on_report = std::move(typed.capture)](const capture_report::Report& r) {
    if (on_report) on_report(r);
    Line e = {{"event", "error"}, {"source", "capture"}, {"kind", capture_report::kind_name(r.kind)}, {"text", r.reason}};
    if (!r.path.empty()) e["path"] = r.path;
    st->emit(e);
  });
  if (typed.failure) st->failure_listener = failure_report::add_listener(std::move(typed.failure));
  st->load_failure_listener = archive::add_theme_load_failure_listener([st, on_failure = std::move(typed.theme_load_failure)](const ThemeLoadFailure& f) {
    if (on_failure) on_failure(f);
    Line e = {{"event", "error"}, {"source", "theme package"}, {"text", describe(f)}, {"package", f.package}};
    if (!f.template_name.empty()) e["template"] = f.template_name;
    st->emit(e);
  });
  engine::on_scene_loaded([st](const std::string& name, int index) {
    st->emit({{"event", "scene"}, {"name", name}, {"index", index}});
  });
  // Set last, so a constructor that threw does not block a later attempt to open a session.
  g_session_open = true;
}

HostSession::~HostSession() {
  // The scene objects go first (their log lines and events still reach the output), then the rest
  // of the engine in the reverse order of its start.
  state_->engine.reset();
  engine::host_events::remove_listener(state_->event_listener);
  archive::remove_theme_load_failure_listener(state_->load_failure_listener);
  if (state_->host_call_sink) host_call::remove_sink(state_->host_call_sink);
  capture_report::remove_listener(state_->capture_listener);
  if (state_->failure_listener) failure_report::remove_listener(state_->failure_listener);
  engine_log::remove_sink(state_->log_sink);
  engine_log::set_stderr_enabled(true);
  // Done after the engine has gone, since its settings and recordings may live in this folder.
  state_->remove_temp_data();
  g_session_open = false;
}

// Answers each line with exactly one reply, emitted after the command has run and so after the
// events it caused on this thread. A line that does not parse gets a reply without an id, because
// none could be read from it.
void HostSession::handle_line(std::string_view text) {
  if (text.size() > kMaxLineBytes) {
    refuse_long_line();
    return;
  }
  Line reply;
  Line command;
  bool parsed = true;
  try {
    command = parse_json<Line>(text);
  } catch (const std::exception& e) {
    parsed = false;
    reply = {{"ok", false}, {"error", std::string("not a JSON object: ") + e.what()}};
  }
  if (parsed) reply = handle(command);
  state_->emit(reply);
}

// Keeps the rule of one reply per line for input that is never parsed. The reply carries no id for
// the same reason.
void HostSession::refuse_long_line() {
  state_->emit({{"ok", false},
                {"error", "line longer than 16 MB (" + std::to_string(kMaxLineBytes) +
                              " bytes): skipped up to its newline, nothing run"}});
}

// ---- commands ---------------------------------------------------------------------------------

namespace {

// Bundles references for a single handler call; it owns nothing and must not be kept after the
// handler returns.
struct Context {
  HostSession::State& st;
  const HostOptions& options;
  const Line& cmd;
  Line& reply;
};

// Loads the scene with build index 0 the first time a command needs one. Commands such as answer,
// fail and set_setting do not call it, so they can prepare the device and the store before any
// scene is loaded. The flag is set only after success, so a failed load is tried again by the next
// command that needs a scene.
void ensure_started(Context& c) {
  if (c.st.started) return;
  if (scenes::scene_count() == 0) throw CommandError("the scene list is empty: there is no scene to start");
  if (!engine::load_scene_now(0)) throw CommandError("the scene with build index 0 could not be loaded (see the log)");
  c.st.started = true;
}

// Picks the frame's step in one of three ways: the given dt, the fixed 1 / fps, or in realtime the
// measured time since the last frame. At 30 fps the period is 33.3 ms: a call 10 ms after the last
// frame sleeps about 23.3 ms, while one 50 ms after it does not sleep and steps by 50 ms.
void run_one_frame(Context& c, std::optional<double> dt) {
  double step = 1.0 / c.options.fps;
  if (dt) {
    step = *dt;
    // A live frame after given steps is timed from the last of them, not across them.
    if (c.options.realtime) c.st.last_frame = std::chrono::steady_clock::now();
  } else if (c.options.realtime) {
    using clock = std::chrono::steady_clock;
    auto period = std::chrono::duration<double>(step);
    auto now = clock::now();
    // The first live frame pretends that one was run a period ago, so it starts without a wait and
    // gets a step of about one period.
    if (!c.st.last_frame) c.st.last_frame = now - std::chrono::duration_cast<clock::duration>(period);
    auto target = *c.st.last_frame + std::chrono::duration_cast<clock::duration>(period);
    if (now < target) std::this_thread::sleep_until(target);
    // Read again after the sleep, which may overrun; the step must cover the time that really
    // passed.
    now = clock::now();
    step = std::chrono::duration<double>(now - *c.st.last_frame).count();
    c.st.last_frame = now;
  }
  engine::run_frame(step);
}

// Returning nothing leaves the choice of step to run_one_frame. Zero and negative steps are
// refused, so time cannot stand still or run backwards.
std::optional<double> optional_dt(const Line& cmd) {
  if (!cmd.contains("dt")) return std::nullopt;
  const Line& d = cmd["dt"];
  if (!d.is_number() || !(d.get<double>() > 0 && d.get<double>() <= kMaxStepSeconds))
    throw CommandError("\"dt\" must be a number of seconds above 0 and at most 10, got " + dump_text(d));
  return d.get<double>();
}

void cmd_frames(Context& c) {
  std::int64_t count = need_int(c.cmd, "count", 0, kMaxFramesPerCommand);
  auto dt = optional_dt(c.cmd);
  // Comes after both fields are checked, so a malformed command starts nothing. With a count of 0
  // the command still loads the first scene.
  ensure_started(c);
  for (std::int64_t i = 0; i < count; ++i) run_one_frame(c, dt);
  c.reply["frame"] = time::frame_count();
}

// Runs frames until an emitted event meets the condition or max_frames is used up. The condition
// is tested by a watch inside emit, so it is noticed the moment the event is written, but the
// frame in progress still runs to its end.
void cmd_run_until(Context& c) {
  int given = int(c.cmd.contains("log")) + int(c.cmd.contains("hostcall")) + int(c.cmd.contains("scene"));
  if (given != 1) throw CommandError("run_until needs exactly one of \"log\", \"hostcall\", \"scene\"");
  std::int64_t max_frames = need_int(c.cmd, "max_frames", 0, kMaxFramesPerCommand);
  auto dt = optional_dt(c.cmd);
  std::string kind = c.cmd.contains("log") ? "log" : c.cmd.contains("hostcall") ? "hostcall" : "scene";
  std::string wanted = need_string(c.cmd, kind.c_str());
  std::atomic<bool> held = false;  // log lines may come from other threads
  c.st.watch = [&](const Line& e) {
    // Stops at the first match: the branches below assign `held`, so a later event that does not
    // match would otherwise set it back to false.
    if (held || !e.contains("event")) return;
    const std::string& ev = e["event"].get_ref<const std::string&>();
    if (kind == "log" && ev == "log")
      held = e["text"].get_ref<const std::string&>().find(wanted) != std::string::npos;
    else if (kind == "hostcall" && ev == "hostcall")
      held = e["method"] == wanted;
    else if (kind == "scene" && ev == "scene")
      held = e["name"] == wanted;
  };
  std::int64_t ran = 0;
  try {
    ensure_started(c);
    // The wanted scene may have loaded before the watch was set, and its event will not come
    // again. In that case the command succeeds with 0 frames.
    if (kind == "scene" && scenes::active_name() == wanted) held = true;
    // A condition met during the third frame gives "frames": 3. With max_frames 0 only what
    // already holds, or what loading the first scene brings about, can succeed.
    while (!held && ran < max_frames) {
      run_one_frame(c, dt);
      ++ran;
    }
  } catch (...) {
    // The watch refers to local variables of this call, so it has to be cleared on the failing way
    // out as well as the normal one.
    c.st.watch = nullptr;
    throw;
  }
  c.st.watch = nullptr;
  if (!held)
    throw CommandError("the " + kind + " condition \"" + wanted + "\" did not hold within " +
                       std::to_string(max_frames) + " frames");
  c.reply["frames"] = ran;
}

// Checks first that at least one component offers the operation, because an unknown name should
// fail the command, and then sends it to the object as a whole. A null "arg" counts the same as an
// absent one.
void cmd_message(Context& c) {
  std::string name = need_string(c.cmd, "object");
  std::string op = need_string(c.cmd, "op");
  std::optional<std::string> arg;
  if (c.cmd.contains("arg") && !c.cmd["arg"].is_null()) {
    if (!c.cmd["arg"].is_string()) throw CommandError("\"arg\" must be a string (or absent)");
    arg = c.cmd["arg"].get<std::string>();
  }
  SceneObject& o = need_object(name);
  bool any = false;
  for (auto& comp : o.components())
    if (const ClassInfo* info = class_of(*comp); info && registry::find_operation(*info, op)) any = true;
  if (!any) throw CommandError("no component of \"" + o.path() + "\" has a public operation \"" + op + "\"");
  try {
    call_operation(o, op, arg ? &*arg : nullptr);
  } catch (const std::exception& e) {
    // An exception from the operation itself goes to the log and the reply stays ok. An error
    // reply therefore means that the message was not delivered, not that its work failed.
    engine_log::write("Host message " + op + " to " + o.path() + " failed: " + e.what());
  }
  engine::android_side::run_ui_thread();
}

// Calls an operation on one named component, where message addresses the whole object. Operations
// that take a string are refused, since this command has no argument to pass and would hand them
// null.
void cmd_call(Context& c) {
  SceneObject& o = need_object(need_string(c.cmd, "object"));
  std::string op = need_string(c.cmd, "op");
  Component& comp = need_component(o, need_string(c.cmd, "component"));
  const OperationInfo* info = registry::find_operation(*class_of(comp), op, false);
  if (!info) throw CommandError(comp.class_name() + " has no public operation \"" + op + "\"");
  if (info->takes_string)
    throw CommandError(comp.class_name() + "." + op + " takes a string argument; send it with \"message\"");
  try {
    call_operation(comp, op, nullptr);
  } catch (const std::exception& e) {
    engine_log::write(comp.class_name() + "." + op + " on " + o.path() + " failed: " + e.what());
  }
  engine::android_side::run_ui_thread();
}

// Refuses a missing, inactive or non-interactable button with a separate reason for each, so a
// script learns why nothing could be clicked. Exceptions from the click's own handlers are only
// logged, as in message.
void cmd_click(Context& c) {
  SceneObject& o = need_object(need_string(c.cmd, "object"));
  auto* button = o.get_component<Button>();
  if (!button) throw CommandError("\"" + o.path() + "\" has no Button");
  if (!button->is_active_and_enabled()) throw CommandError("the button on \"" + o.path() + "\" is not active");
  if (!button->interactable) throw CommandError("the button on \"" + o.path() + "\" is not interactable");
  try {
    button->click();
  } catch (const std::exception& e) {
    engine_log::write("Button " + o.path() + " failed: " + e.what());
  }
  engine::android_side::run_ui_thread();
}

void cmd_key(Context& c) {
  std::string key = need_string(c.cmd, "key");
  if (key != "back") throw CommandError("unknown key \"" + key + "\" (known: back)");
  engine::press_back_key();
}

void cmd_input(Context& c) {
  SceneObject& o = need_object(need_string(c.cmd, "object"));
  std::string text = need_string(c.cmd, "text");
  auto* field = o.get_component<InputField>();
  if (!field) throw CommandError("\"" + o.path() + "\" has no InputField");
  field->set_text(std::move(text));
}

void cmd_answer(Context& c) {
  std::string method = need_string(c.cmd, "method");
  // The field must be present even for null: null is a meaningful value here, and a forgotten
  // field must not pass for it.
  if (!c.cmd.contains("value")) throw CommandError("missing field \"value\" (a string, or null for none)");
  const Line& v = c.cmd["value"];
  if (!v.is_null() && !v.is_string()) throw CommandError("\"value\" must be a string or null");
  engine::android_side::set_answer(method, v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>()));
}

// Takes the same shape as answer: a string makes calls of the method fail with that text, and null
// ends it.
void cmd_fail(Context& c) {
  std::string method = need_string(c.cmd, "method");
  if (!c.cmd.contains("error")) throw CommandError("missing field \"error\" (a string, or null to stop failing)");
  const Line& v = c.cmd["error"];
  if (!v.is_null() && !v.is_string()) throw CommandError("\"error\" must be a string or null");
  engine::android_side::set_failure(method, v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>()));
}

// The outer list has one entry per permission request and the inner list has the results for that
// request, as in [["granted","denied"],["granted"]]. The whole list is converted before anything
// is queued, so one bad word leaves the queue as it was.
void cmd_permissions(Context& c) {
  if (!c.cmd.contains("results")) throw CommandError("missing field \"results\"");
  const Line& r = c.cmd["results"];
  if (!r.is_array()) throw CommandError("\"results\" must be a list of lists");
  std::vector<std::vector<application::PermissionResult>> all;
  for (const Line& request : r) {
    if (!request.is_array()) throw CommandError("each entry of \"results\" must be a list, got " + dump_text(request));
    std::vector<application::PermissionResult> one;
    for (const Line& p : request) one.push_back(permission_from(p));
    all.push_back(std::move(one));
  }
  engine::android_side::queue_permission_answers(std::move(all));
}

void cmd_get(Context& c) { c.reply["value"] = get_value(c.cmd); }
void cmd_set(Context& c) {
  if (!c.cmd.contains("value")) throw CommandError("missing field \"value\"");
  set_value(c.cmd, c.cmd["value"]);
}

void cmd_settings(Context& c) {
  Line all = Line::object();
  for (const auto& e : settings::all()) all[e.key] = setting_to_line(e.value);
  c.reply["settings"] = std::move(all);
}

// The JSON type decides the stored type: 3 becomes an integer, 3.0 a float and "3" a string.
// Booleans, null, lists and objects are refused.
void cmd_set_setting(Context& c) {
  std::string key = need_string(c.cmd, "key");
  if (!c.cmd.contains("value")) throw CommandError("missing field \"value\"");
  const Line& v = c.cmd["value"];
  if (v.is_number_integer()) {
    // Large unsigned values are caught before the conversion to a signed type. Read as int64,
    // 18446744073709551615 would turn into -1 and pass the range test below.
    bool too_big = v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX);
    auto w = too_big ? std::int64_t{0} : v.get<std::int64_t>();
    if (too_big || w < INT32_MIN || w > INT32_MAX)
      throw CommandError("integer settings are 32-bit: " + dump_text(v) + " is out of range");
    settings::set_int(key, static_cast<std::int32_t>(w));
  } else if (v.is_number_float()) {
    settings::set_float(key, need_float_value(v, "float settings are 32-bit"));
  } else if (v.is_string()) {
    settings::set_string(key, v.get<std::string>());
  } else {
    throw CommandError("a setting is an integer, a float or a string, got " + dump_text(v));
  }
}

void cmd_delete_setting(Context& c) { settings::delete_key(need_string(c.cmd, "key")); }

void cmd_load_scene(Context& c) {
  bool by_name = c.cmd.contains("name"), by_index = c.cmd.contains("index");
  // Equal flags mean that both fields are present or neither is; either way the target would be
  // unclear.
  if (by_name == by_index) throw CommandError("load_scene needs one of \"name\" or \"index\"");
  if (by_name) {
    std::string name = need_string(c.cmd, "name");
    if (scenes::index_of(name) < 0) throw CommandError("no scene named \"" + name + "\" in the scene list");
    // The first scene is loaded before the requested one, even when another was asked for. An
    // unknown name has been refused by then and starts nothing.
    ensure_started(c);
    scenes::load(name);
  } else {
    std::int64_t index = need_int(c.cmd, "index", 0);
    if (index >= scenes::scene_count())
      throw CommandError("no scene with build index " + std::to_string(index) + " (the list has " +
                         std::to_string(scenes::scene_count()) + ")");
    ensure_started(c);
    // The cast cannot lose anything, as the index has just been checked to lie from 0 to below the
    // scene count.
    scenes::load(static_cast<int>(index));
  }
}

void cmd_tree(Context& c) {
  if (c.cmd.contains("object")) {
    c.reply["tree"] = object_tree(need_object(need_string(c.cmd, "object")));
    return;
  }
  Line scenes_out = Line::array();
  std::map<std::string, Line> by_scene;
  // Keeps the scenes in the order their first root appears, because the map sorts by name. Roots
  // from B, A and B give B with two objects and then A with one. Roots without a scene are grouped
  // under an empty name.
  std::vector<std::string> order;
  for (SceneObject* r : scenes::roots()) {
    std::string scene = r->scene() ? r->scene()->name : std::string();
    if (!by_scene.count(scene)) {
      order.push_back(scene);
      by_scene[scene] = Line::array();
    }
    by_scene[scene].push_back(object_tree(*r));
  }
  for (const auto& s : order) scenes_out.push_back({{"scene", s}, {"objects", by_scene[s]}});
  c.reply["tree"] = std::move(scenes_out);
}

void cmd_snapshot(Context& c) {
  std::string path = need_path(c.cmd, "path");
  // Before the first frame there is no picture to save, so the command fails without writing
  // anything.
  if (time::frame_count() == 0) throw CommandError("no frame has been rendered yet: run frames first");
  rendering::snapshot(path);
}

void cmd_text_boxes(Context& c) {
  if (time::frame_count() == 0) throw CommandError("no frame has been rendered yet: run frames first");
  // Holds the full path of the named object, or stays empty to list all texts on the screen.
  std::string under;
  if (c.cmd.contains("object")) under = need_object(need_string(c.cmd, "object")).path();
  Line boxes = Line::array();
  auto rect = [](const raster::RectF& r) { return Line::array({r.x0, r.y0, r.x1, r.y1}); };
  for (const render::TextBox& b : render::screen_texts()) {
    // Keeps the object itself and what lies below it. The added slash matters: under "Menu/Title"
    // the path "Menu/Title/Sub" stays, while "Menu/Title2" is left out. rfind with position 0 only
    // tests the start of the path.
    if (!under.empty() && b.object != under && b.object.rfind(under + "/", 0) != 0) continue;
    boxes.push_back({{"object", b.object},
                     {"text", b.text},
                     {"box", rect(b.lines_box)},
                     {"rect", rect(b.rect)},
                     {"size", b.size_px},
                     {"lines", b.lines},
                     {"ellipsized", b.ellipsized}});
  }
  c.reply["boxes"] = std::move(boxes);
}

using Handler = void (*)(Context&);
// Built on first use and then shared. A command exists only if it is listed here; handle refuses
// other names as unknown.
const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"frames", cmd_frames},         {"run_until", cmd_run_until},
      {"message", cmd_message},       {"call", cmd_call},
      {"click", cmd_click},           {"key", cmd_key},
      {"input", cmd_input},           {"answer", cmd_answer},
      {"fail", cmd_fail},             {"permissions", cmd_permissions},
      {"get", cmd_get},               {"set", cmd_set},
      {"settings", cmd_settings},     {"set_setting", cmd_set_setting},
      {"delete_setting", cmd_delete_setting}, {"load_scene", cmd_load_scene},
      {"tree", cmd_tree},             {"snapshot", cmd_snapshot},
      {"text_boxes", cmd_text_boxes},
  };
  return table;
}

}  // namespace

// Runs one command and turns its exceptions into a failed reply, so a bad command does not end the
// session. The id is copied before anything can fail, which lets the sender match failures to
// commands too.
Line HostSession::handle(const Line& command) {
  Line reply = Line::object();
  if (command.is_object() && command.contains("id")) reply["id"] = command["id"];
  reply["ok"] = true;
  try {
    if (!command.is_object()) throw CommandError("a command is a JSON object, got " + dump_text(command));
    std::string name = need_string(command, "cmd");
    auto it = handlers().find(name);
    if (it == handlers().end()) throw CommandError("unknown command \"" + name + "\"");
    Context c{*state_, options_, command, reply};
    it->second(c);
  } catch (const std::exception& e) {
    // Starts from a fresh object so that fields a handler had already filled in do not appear
    // beside "ok": false. Only the reply is dropped: frames that ran or values that were set
    // before the failure stay in effect.
    Line failed = Line::object();
    if (reply.contains("id")) failed["id"] = reply["id"];
    failed["ok"] = false;
    failed["error"] = e.what();
    return failed;
  }
  return reply;
}

}  // namespace kestrava::host_driver
