// The animator component: controller state machine, event firing and curve application.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/log.h"
#include "engine/animation/animation_registration.h"
#include "engine/animation/animator_access.h"
#include "engine/scene/class_registry.h"
#include "platform/component_registry.h"

namespace kestrava {

namespace {

// Transitions taken in one step at most: a ring of empty states must not hang the frame.
constexpr int kMaxTransitionsPerStep = 8;
// Passes of a looping clip whose events fire in one step at most (a tiny clip and a huge step).
constexpr std::int64_t kMaxLoopsPerStep = 1000;

void log_once(const Animator& a, const std::string& message) {
  AnimatorPlayback& p = AnimatorAccess::playback(a);
  if (p.logged.insert(message).second) engine_log::write("Animator on " + a.object().path() + ": " + message);
}

void start_state(AnimatorPlayback& p, int index) {
  p.state = index;
  p.time = 0;
  p.fresh = true;
  p.chosen = true;
  ++p.generation;
}

// Brings the playback in line with the controller field (set by data, a copy or a host `set`).
void ensure_built(const Animator& a) {
  AnimatorPlayback& p = AnimatorAccess::playback(a);
  if (p.built && p.built_for == a.controller) return;
  const bool was_playing = p.built && p.state >= 0;
  p.built = true;
  p.built_for = a.controller;
  p.parameters.clear();
  // Bindings being applied right now (a curve's side effect changed the controller) go after it.
  if (p.applying) {
    p.rebind_requested = true;
  } else {
    p.bindings.clear();
    p.rebind_requested = false;
  }
  p.state = -1;
  p.time = 0;
  p.fresh = false;
  if (!a.controller) return;
  for (const AnimatorParameter& param : a.controller->parameters) p.parameters.push_back(param.default_value);
  // A controller swapped while playing starts over; otherwise enabling starts it.
  if ((was_playing || p.listed) && !a.controller->states.empty()) start_state(p, a.controller->default_state);
}

bool still_running(const Animator& a) { return !a.is_destroyed() && a.enabled() && a.is_active_and_enabled(); }

bool conditions_hold(const AnimatorPlayback& p, const AnimatorTransition& t) {
  for (const TransitionCondition& c : t.conditions)
    if (c.parameter < 0 || c.parameter >= static_cast<int>(p.parameters.size()) ||
        (p.parameters[c.parameter] != 0) != c.value)
      return false;
  return true;
}

// Runs an event's operation on every component of the animator's object that has it, in
// component order; a receiver that fails is logged and the others still run.
void fire_event(Animator& a, const AnimationClip& clip, const AnimationEvent& e) {
  const std::string argument = e.argument_text();
  const std::string* arg = e.has_argument() ? &argument : nullptr;
  auto components = a.object().components();  // a receiver may add or remove components
  const std::string where = a.object().path();  // a receiver may destroy the object at once
  int receivers = 0;
  for (const auto& c : components) {
    if (c->is_destroyed()) continue;
    try {
      if (call_operation(*c, e.operation, arg)) ++receivers;
    } catch (const std::exception& ex) {
      ++receivers;
      engine_log::write("Animation event \"" + e.operation + "\" of clip \"" + clip.name + "\" on " + where +
                        " failed in " + c->class_name() + ": " + ex.what());
    }
  }
  if (receivers == 0 && !a.is_destroyed())
    log_once(a, "animation event \"" + e.operation + "\" of clip \"" + clip.name + "\" has no receiver");
}

// Moves the state's time on by `amount` seconds of state time and fires the events passed: those
// after the old time up to and including the new one (from the start itself when the state has
// just started), pass after pass for a looping clip. Returns false when an event handler started
// another state, or disabled or destroyed the animator.
bool advance_state(Animator& a, const AnimatorState& st, double amount) {
  AnimatorPlayback& p = AnimatorAccess::playback(a);
  double t0 = p.time, t1 = p.time + amount;
  bool from_start = p.fresh;
  p.fresh = false;
  p.time = t1;
  AssetRef<AnimationClip> clip = st.clip;  // kept while handlers run
  if (!clip || clip->events.empty()) return true;

  // The events due, with the state time each one stands at.
  std::vector<std::pair<const AnimationEvent*, double>> due;
  const double length = clip->length;
  auto collect = [&](double base, double lo, double hi, bool include_lo) {
    for (const AnimationEvent& e : clip->events) {
      if (e.time > hi) break;
      if (e.time > lo || (include_lo && e.time >= lo)) due.emplace_back(&e, base + e.time);
    }
  };
  if (clip->loop && length > 0) {
    auto n0 = static_cast<std::int64_t>(std::floor(t0 / length));
    auto n1 = static_cast<std::int64_t>(std::floor(t1 / length));
    if (n1 - n0 > kMaxLoopsPerStep) {
      log_once(a, "clip \"" + clip->name + "\" looped more than " + std::to_string(kMaxLoopsPerStep) +
                      " times in one step; the events of the earlier passes were skipped");
      n0 = n1 - kMaxLoopsPerStep;
      t0 = static_cast<double>(n0) * length;
      from_start = true;
    }
    for (std::int64_t n = n0; n <= n1; ++n) {
      double base = static_cast<double>(n) * length;
      collect(base, n == n0 ? t0 - base : 0, n == n1 ? t1 - base : length, n == n0 ? from_start : true);
    }
  } else if (t0 < length || (from_start && t0 <= length)) {
    collect(0, t0, std::min(t1, length), from_start);
  }

  // A handler reads the time of its own event; the step's time stands once they all ran.
  const std::uint64_t generation = p.generation;
  for (const auto& [e, at] : due) {
    p.time = at;
    fire_event(a, *clip, *e);
    if (p.generation != generation) return false;
    p.time = t1;
    if (!still_running(a)) return false;
  }
  p.time = t1;
  return true;
}

// The clip time a state's time shows: wrapped for looping clips, held at the end otherwise.
float clip_time(const AnimationClip& clip, double state_time) {
  if (clip.length <= 0) return 0;
  if (clip.loop) return static_cast<float>(std::fmod(state_time, static_cast<double>(clip.length)));
  return static_cast<float>(std::min(state_time, static_cast<double>(clip.length)));
}

void apply_pose(Animator& a) {
  AnimatorPlayback& p = AnimatorAccess::playback(a);
  if (p.rebind_requested) {
    p.bindings.clear();
    p.rebind_requested = false;
  }
  if (p.state < 0 || !p.built_for) return;
  const AssetRef<AnimationClip>& clip = p.built_for->states[p.state].clip;
  if (!clip || clip->curves.empty()) return;
  auto it = std::find_if(p.bindings.begin(), p.bindings.end(),
                         [&](const animation::ClipBinding& b) { return b.clip == clip; });
  if (it == p.bindings.end()) {
    p.bindings.push_back(animation::bind_clip(clip, a.object(), [&](const std::string& m) { log_once(a, m); }));
    it = p.bindings.end() - 1;
  }
  // Curves may enable or disable objects and components, whose hooks may ask for a rebind; that
  // waits for the next step, so the binding stays put while it is applied.
  p.applying = true;
  animation::apply_clip(*it, clip_time(*clip, p.time));
  p.applying = false;
}

}  // namespace

void AnimatorAccess::step(Animator& a, float dt) {
  if (!(dt > 0)) return;
  ensure_built(a);
  AnimatorPlayback& p = *a.playback_;
  if (p.state < 0) return;
  auto keep = a.weak_from_this().lock();  // handlers may destroy the animator at once
  const AssetRef<AnimatorController> ctl = p.built_for;
  const double speed = std::max(0.0f, a.speed);
  double remaining = dt;
  for (int hop = 0;; ++hop) {
    const AnimatorState& st = ctl->states[p.state];
    const double length = st.clip ? st.clip->length : 0;
    const double rate = speed * st.speed;
    // The transition that fires first within this step; at the same moment, the first listed.
    int pick = -1;
    double pick_at = std::numeric_limits<double>::infinity();
    if (hop < kMaxTransitionsPerStep) {
      for (std::size_t i = 0; i < ctl->transitions.size(); ++i) {
        const AnimatorTransition& t = ctl->transitions[i];
        if (t.from == AnimatorTransition::any_state ? t.to == p.state : t.from != p.state) continue;
        if (!conditions_hold(p, t)) continue;
        double at = 0;
        if (t.has_exit_time) {
          double exit_state_time = static_cast<double>(t.exit_time) * length;
          if (p.time < exit_state_time) {
            if (rate <= 0) continue;
            at = (exit_state_time - p.time) / rate;
          }
        }
        if (at <= remaining && at < pick_at) {
          pick = static_cast<int>(i);
          pick_at = at;
        }
      }
    }
    const double run = pick >= 0 ? pick_at : remaining;
    if (!advance_state(a, st, run * rate)) break;
    if (pick < 0) break;
    remaining = std::max(0.0, remaining - run);
    start_state(p, ctl->transitions[pick].to);
  }
  if (still_running(a)) apply_pose(a);
}

Animator::Animator() : playback_(std::make_unique<AnimatorPlayback>()) {}

Animator::~Animator() {
  if (playback_ && playback_->listed) animation::list_remove(*this);
}

void Animator::play(int state_id) {
  ensure_built(*this);
  if (!controller) {
    log_once(*this, "cannot play state " + std::to_string(state_id) + ": no controller");
    return;
  }
  const int count = static_cast<int>(controller->states.size());
  if (state_id == 0 && count > 0) {
    start_state(*playback_, controller->default_state);
  } else if (state_id >= 1 && state_id <= count) {
    start_state(*playback_, state_id - 1);
  } else {
    log_once(*this, "no state with identifier " + std::to_string(state_id) + " (0 is the default state, 1 to " +
                        std::to_string(count) + " the states in order)");
  }
}

bool Animator::play(std::string_view state_name) {
  ensure_built(*this);
  if (!controller) {
    log_once(*this, "cannot play state \"" + std::string(state_name) + "\": no controller");
    return false;
  }
  int s = controller->find_state(state_name);
  if (s < 0) {
    log_once(*this, "no state named \"" + std::string(state_name) + "\"");
    return false;
  }
  start_state(*playback_, s);
  return true;
}

void Animator::set_bool(std::string_view parameter, bool value) {
  ensure_built(*this);
  int i = controller ? controller->find_parameter(parameter) : -1;
  if (i < 0) {
    log_once(*this, "no parameter \"" + std::string(parameter) + "\"" + (controller ? "" : " (no controller)"));
    return;
  }
  playback_->parameters[i] = value;
}

bool Animator::get_bool(std::string_view parameter) const {
  ensure_built(*this);
  int i = controller ? controller->find_parameter(parameter) : -1;
  if (i < 0) {
    log_once(*this, "no parameter \"" + std::string(parameter) + "\"" + (controller ? "" : " (no controller)"));
    return false;
  }
  return playback_->parameters[i] != 0;
}

std::vector<float> Animator::clip_lengths() const {
  std::vector<float> out;
  if (controller)
    for (const auto& clip : controller->clips()) out.push_back(clip->length);
  return out;
}

std::string Animator::current_state() const {
  ensure_built(*this);
  const AnimatorPlayback& p = *playback_;
  return p.state >= 0 && p.built_for ? p.built_for->states[p.state].name : std::string();
}

int Animator::current_state_index() const {
  ensure_built(*this);
  return playback_->state;
}

float Animator::state_time() const {
  ensure_built(*this);
  return playback_->state >= 0 ? static_cast<float>(playback_->time) : 0.0f;
}

float Animator::normalized_time() const {
  ensure_built(*this);
  const AnimatorPlayback& p = *playback_;
  if (p.state < 0 || !p.built_for) return 0;
  const auto& clip = p.built_for->states[p.state].clip;
  if (!clip || clip->length <= 0) return 1;
  return static_cast<float>(p.time / clip->length);
}

void Animator::rebind() { playback_->rebind_requested = true; }

void Animator::on_enable() {
  ensure_built(*this);
  AnimatorPlayback& p = *playback_;
  p.rebind_requested = true;
  if (!p.chosen && controller && !controller->states.empty()) start_state(p, controller->default_state);
  animation::list_add(*this);
}

void Animator::on_disable() {
  playback_->chosen = false;
  animation::list_remove(*this);
}

void Animator::on_destroy() { animation::list_remove(*this); }

namespace animation {

void register_animation_classes() {
  define_class<Animator>("Animator", [](auto& c) {
    c.field("controller", &Animator::controller);
    c.field("speed", &Animator::speed);
  });
}

}  // namespace animation

}  // namespace kestrava
