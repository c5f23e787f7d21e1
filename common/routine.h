#pragma once
// Frame routines: work that runs across frames. A routine is a coroutine returning `Routine`; it
// pauses at `co_await next_frame()`, `co_await wait_seconds(s)` (scaled time: never ends while the
// time scale is 0), `co_await wait_until(predicate)`, `co_await job` (any JobRef) or
// `co_await other_routine()` (runs the other routine to its end first).
// The frame loop resumes waiting routines once per frame, after the per-frame pass.
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/async_job.h"

namespace kestrava {

struct NextFrame {};
struct WaitSeconds {
  float seconds;
};
struct WaitUntil {
  std::function<bool()> done;
  std::function<void()> block;  // optional: waits for the condition (fixed-step runs)
};

inline NextFrame next_frame() { return {}; }
inline WaitSeconds wait_seconds(float seconds) { return {seconds}; }
inline WaitUntil wait_until(std::function<bool()> done) { return {std::move(done), {}}; }

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  enum class WaitKind { None, NextFrame, Seconds, Until, Child };

  struct promise_type {
    WaitKind wait = WaitKind::None;
    float seconds_left = 0;
    WaitUntil until;
    std::unique_ptr<Routine> child;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    struct Pause {
      bool ready = false;
      bool await_ready() const noexcept { return ready; }
      void await_suspend(std::coroutine_handle<>) const noexcept {}
      void await_resume() const noexcept {}
    };

    Pause await_transform(NextFrame) {
      wait = WaitKind::NextFrame;
      return {};
    }
    Pause await_transform(WaitSeconds w) {
      wait = WaitKind::Seconds;
      seconds_left = w.seconds;
      return {};
    }
    Pause await_transform(WaitUntil w) {
      if (w.done && w.done()) return {true};
      wait = WaitKind::Until;
      until = std::move(w);
      return {};
    }
    // Any shared job with is_done() (and, optionally, a blocking wait()). The wait always lasts
    // into the next frame, even for a job already done, so a run does not depend on how fast the
    // worker was.
    template <class J>
      requires requires(const J& j) {
        { j.is_done() } -> std::convertible_to<bool>;
      }
    Pause await_transform(const std::shared_ptr<J>& job) {
      if (!job) return {true};
      wait = WaitKind::Until;
      std::function<void()> block;
      if constexpr (requires(const J& j) { j.wait(); }) block = [job] { job->wait(); };
      until = WaitUntil{[job] { return job->is_done(); }, std::move(block)};
      return {};
    }
    Pause await_transform(Routine&& other) {
      auto c = std::make_unique<Routine>(std::move(other));
      c->resume();
      if (c->done()) {
        c->rethrow_if_failed();
        return {true};
      }
      wait = WaitKind::Child;
      child = std::move(c);
      return {};
    }
  };

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }

  // Runs the routine until its next pause or its end.
  void resume() {
    if (done()) return;
    handle_.promise().wait = WaitKind::None;
    handle_.resume();
  }

  // One frame's turn: resumes the routine when what it waits for has happened.
  // `scaled_delta` is this frame's scaled time; `blocking` makes job waits block (fixed step).
  void step(float scaled_delta, bool blocking) {
    if (done()) return;
    auto& p = handle_.promise();
    switch (p.wait) {
      case WaitKind::None:
      case WaitKind::NextFrame:
        break;
      case WaitKind::Seconds:
        p.seconds_left -= scaled_delta;
        // A small tolerance keeps 2.5 s at 1/30 s steps at 75 frames despite float rounding.
        if (p.seconds_left > 1e-5f) return;
        break;
      case WaitKind::Until:
        if (blocking && p.until.block) p.until.block();
        if (p.until.done && !p.until.done()) return;
        break;
      case WaitKind::Child:
        p.child->step(scaled_delta, blocking);
        if (!p.child->done()) return;
        {
          // A failed child fails its parent at the pause.
          std::unique_ptr<Routine> finished = std::move(p.child);
          if (finished->failed()) {
            p.error = finished->handle_.promise().error;
            return;
          }
        }
        break;
    }
    resume();
  }

  bool failed() const { return handle_ && handle_.promise().error != nullptr; }
  void rethrow_if_failed() const {
    if (failed()) std::rethrow_exception(handle_.promise().error);
  }
  // The failure's message, for the log.
  std::string failure_message() const;

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

inline std::string Routine::failure_message() const {
  if (!failed()) return {};
  try {
    std::rethrow_exception(handle_.promise().error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace kestrava
