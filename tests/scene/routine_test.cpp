/*
 * Checks routines, coroutines that a component starts under a name and that frame() resumes. A
 * routine runs to its first pause inside start_routine and continues in later frames. The bodies
 * in Owner pause on the next frame, on seconds, on another routine or on a job, and write to a
 * trace that the tests compare after a known number of frames. The tests also cover stopping by
 * name, what ends a routine from outside, and failures, which are logged rather than thrown at the
 * caller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/frame_time.h"
#include "tests/scene/test_components.h"

namespace kestrava::testing {
namespace {

class Routines : public WorldTest {};

struct Owner : Component {
  std::vector<std::string> trace;
  Routine waits_a_frame() {
    trace.push_back("begin");
    co_await next_frame();
    trace.push_back("after frame");
    co_await next_frame();
    trace.push_back("end");
  }
  // Writes nothing before the wait ends, so an empty trace means it is still waiting.
  Routine waits_seconds(float s) {
    co_await wait_seconds(s);
    trace.push_back("waited at frame " + std::to_string(time::frame_count()));
  }
  // Has no end of its own. The trace holds one tick from the start plus one for each frame that
  // resumed it.
  Routine forever() {
    for (;;) {
      trace.push_back("tick");
      co_await next_frame();
    }
  }
  Routine child() {
    trace.push_back("child begin");
    co_await next_frame();
    trace.push_back("child end");
  }
  Routine parent() {
    trace.push_back("parent begin");
    co_await child();
    trace.push_back("parent end");
  }
  // The JobRef is taken by value, so the coroutine keeps its own copy across the pause. The result
  // is read only after the await, when the job has one.
  Routine waits_job(JobRef<int> job) {
    co_await job;
    trace.push_back("job " + std::to_string(*job->result()));
  }
  Routine fails() {
    // The pause moves the throw into a later frame, away from the start_routine call.
    co_await next_frame();
    throw std::runtime_error("routine broke");
  }
};

TEST_F(Routines, RunAtOnceToTheFirstPauseThenOncePerFrame) {
  auto* o = scenes::create_object("A").add_component<Owner>();
  o->start_routine("w", o->waits_a_frame());
  EXPECT_EQ(o->trace, (std::vector<std::string>{"begin"}));
  frame();
  EXPECT_EQ(o->trace.back(), "after frame");
  EXPECT_TRUE(o->is_routine_running("w"));
  // The body has two pauses, so the first frame leaves it at the second one and this frame
  // finishes it.
  frame();
  EXPECT_EQ(o->trace.back(), "end");
  EXPECT_FALSE(o->is_routine_running("w"));
}

TEST_F(Routines, ScaledSecondsAtTimeScaleOneAndZero) {
  struct Case {
    float scale;
    int frames;
    std::size_t expected_trace;
  };
  // 2.5 s at 1/30 s steps is exactly 75 frames; at scale 0 the wait never ends.
  for (Case c : {Case{1, 74, 0}, Case{1, 75, 1}, Case{0, 300, 0}, Case{0.5f, 150, 1}}) {
    engine_.restart();
    // At scale 0.5 a frame adds 1/60 s, so 2.5 s take 150 frames. At scale 1, the cases with 74
    // and 75 frames sit on either side of the end of the wait.
    time::set_scale(c.scale);
    auto* o = scenes::create_object("A").add_component<Owner>();
    o->start_routine("s", o->waits_seconds(2.5f));
    for (int i = 0; i < c.frames; ++i) frame();
    EXPECT_EQ(o->trace.size(), c.expected_trace) << "scale " << c.scale << " frames " << c.frames;
  }
}

TEST_F(Routines, NextFrameWaitsStillRunAtTimeScaleZero) {
  time::set_scale(0);
  auto* o = scenes::create_object("A").add_component<Owner>();
  o->start_routine("f", o->forever());
  frame();
  frame();
  // One tick at the start and one for each of two frames: next-frame waits do not depend on scaled
  // time, although delta is 0.
  EXPECT_EQ(o->trace.size(), 3u);
  EXPECT_EQ(time::delta(), 0.0f);
}

TEST_F(Routines, StopByNameStopsOnlyThatName) {
  auto* o = scenes::create_object("A").add_component<Owner>();
  o->start_routine("one", o->forever());
  o->start_routine("two", o->forever());
  o->stop_routine("one");
  frame();
  EXPECT_FALSE(o->is_routine_running("one"));
  EXPECT_TRUE(o->is_routine_running("two"));
  EXPECT_EQ(o->trace.size(), 3u);  // two starts, one tick of "two"
}

// Restarting by name over many frames (as beat routines do), with another owner's routines ending
// around it and a destroyed owner's entries removed: stopping still finds exactly the live ones.
TEST_F(Routines, RestartedByNameAcrossFramesStopsTheRunningOneOnly) {
  auto* a = scenes::create_object("A").add_component<Owner>();
  auto* b = scenes::create_object("B").add_component<Owner>();
  auto* gone = scenes::create_object("C").add_component<Owner>();
  gone->start_routine("f", gone->forever());
  for (int i = 0; i < 6; ++i) {
    // One frame passes per round, which takes the routine to its second pause. The stop in the
    // next round therefore cuts it off before "end", giving six "begin" entries and no "end".
    a->stop_routine("w");
    a->start_routine("w", a->waits_a_frame());  // ends after two frames, so some restarts find it done
    // Starts in rounds 0, 2 and 4, so each run gets two frames and finishes in rounds 1, 3 and 5.
    // That gives the three "end" entries counted below.
    if (i % 2 == 0) b->start_routine("w", b->waits_a_frame());
    // Removes another owner's running routine in the middle of the sequence; a and b must still be
    // matched to their own afterwards.
    if (i == 2) scenes::destroy(*gone);
    frame();
    EXPECT_TRUE(a->is_routine_running("w")) << i;
  }
  a->stop_routine("w");
  frame();
  EXPECT_FALSE(a->is_routine_running("w"));
  EXPECT_EQ(std::count(a->trace.begin(), a->trace.end(), "begin"), 6);
  EXPECT_EQ(std::count(a->trace.begin(), a->trace.end(), "end"), 0) << "each restart stopped the one before";
  frame();
  frame();
  EXPECT_FALSE(b->is_routine_running("w"));
  EXPECT_EQ(std::count(b->trace.begin(), b->trace.end(), "end"), 3);
  b->start_routine("again", b->forever());
  EXPECT_TRUE(b->is_routine_running("again"));
  b->stop_all_routines();
  frame();
  EXPECT_FALSE(b->is_routine_running("again"));
}

TEST_F(Routines, StopWithDestroyDeactivationAndSceneLoad) {
  engine::set_scene_list({{"S0", Json{{"name", "S0"}, {"objects", Json::array()}}, "s0.json"}});
  struct Case {
    const char* what;
    std::function<void(Owner&)> act;
  };
  std::vector<Case> cases = {
      {"destroy", [](Owner& o) { scenes::destroy(o); }},
      {"deactivate", [](Owner& o) { o.object().set_active(false); }},
      {"scene load", [](Owner&) { scenes::load(0); }},
  };
  for (auto& c : cases) {
    auto* o = scenes::create_object("A").add_component<Owner>();
    // Keeps the component's memory alive after its object is destroyed or unloaded, so that the
    // trace can still be read.
    auto keep = o->shared_from_this();
    o->start_routine("f", o->forever());
    c.act(*o);
    frame();
    // Measured after one frame because destroy and scene load take effect only at the end of it,
    // and that frame may still add a tick. The next two must add none.
    std::size_t after = o->trace.size();
    frame();
    frame();
    EXPECT_EQ(o->trace.size(), after) << c.what;
    EXPECT_FALSE(o->is_routine_running("f")) << c.what;
  }
}

TEST_F(Routines, DisablingTheComponentDoesNotStopItsRoutines) {
  auto* o = scenes::create_object("A").add_component<Owner>();
  o->start_routine("f", o->forever());
  // Unlike deactivating the object, this leaves the routine going: one tick at the start and one
  // in the frame.
  o->set_enabled(false);
  frame();
  EXPECT_EQ(o->trace.size(), 2u);
}

TEST_F(Routines, AwaitingAnotherRoutineRunsItToItsEnd) {
  auto* o = scenes::create_object("A").add_component<Owner>();
  o->start_routine("p", o->parent());
  // The child begins inside start_routine too, since the parent does not pause before awaiting it.
  EXPECT_EQ(o->trace, (std::vector<std::string>{"parent begin", "child begin"}));
  // When the child ends, the parent carries on in the same frame, with no extra frame between
  // them.
  frame();
  EXPECT_EQ(o->trace, (std::vector<std::string>{"parent begin", "child begin", "child end", "parent end"}));
}

TEST_F(Routines, JobWaitsResumeWhenTheJobIsDoneAndBlockInFixedStep) {
  auto* o = scenes::create_object("A").add_component<Owner>();
  auto job = make_job<int>();
  o->start_routine("j", o->waits_job(job));
  std::thread worker([job] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    job->complete(7);
  });
  frame();  // fixed step: the frame waits for the job
  // Joined only after the frame. Joining earlier would finish the job first, and the frame would
  // have nothing to wait for.
  worker.join();
  EXPECT_EQ(o->trace, (std::vector<std::string>{"job 7"}));

  engine::set_fixed_step(false);
  auto pending = make_job<int>();
  o->start_routine("k", o->waits_job(pending));
  // Nothing completes this job until further down, so a frame that blocked here would never
  // return.
  frame();
  frame();
  EXPECT_EQ(o->trace.size(), 1u);  // live runs do not block
  pending->complete(8);
  frame();
  EXPECT_EQ(o->trace.back(), "job 8");
}

TEST_F(Routines, FailureIsLoggedAndEndsTheRoutine) {
  LogCapture log;
  auto* o = scenes::create_object("A").add_component<Owner>();
  o->start_routine("bad", o->fails());
  frame();
  // The log entry includes the name given to start_routine, here "bad".
  EXPECT_TRUE(log.contains("Frame routine bad of"));
  EXPECT_TRUE(log.contains("routine broke"));
  EXPECT_FALSE(o->is_routine_running("bad"));
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

// A routine started during a frame's steps waits from that frame on: a next-frame wait resumes in
// the following frame, and 2.5 s at 1/30 s steps end 75 frames after the start.
TEST_F(Routines, RoutinesStartedDuringAFrameResumeInLaterFrames) {
  struct Starter : Component {
    std::vector<std::int64_t> resumed;
    Routine count_frames() {
      for (;;) {
        co_await next_frame();
        resumed.push_back(time::frame_count());
      }
    }
    Routine timed() {
      co_await wait_seconds(2.5f);
      // Stored as a negative number to tell it apart from the counts that count_frames puts in the
      // same list.
      resumed.push_back(-time::frame_count());
    }
    void on_start() override {
      start_routine("frames", count_frames());
      start_routine("timed", timed());
    }
  };
  auto* s = scenes::create_object("S").add_component<Starter>();
  for (int i = 0; i < 3; ++i) frame();
  // Both routines start in frame 1, so the first resume is in frame 2. Three frames give 2 and 3,
  // without a 1.
  EXPECT_EQ(s->resumed, (std::vector<std::int64_t>{2, 3}));
  // Brings the total to 3 + 73 = 76 frames, which is the starting frame 1 plus the 75 frames of
  // waiting.
  for (int i = 0; i < 73; ++i) frame();
  EXPECT_EQ(std::count(s->resumed.begin(), s->resumed.end(), -76), 1);
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

TEST_F(Routines, ARoutineFailingBeforeItsFirstPauseIsLoggedOnce) {
  struct Failing : Component {
    Routine at_once() {
      throw std::runtime_error("broke at once");
      // Never reached, but it makes the function a coroutine. Without it, the throw would leave
      // at_once() as an ordinary exception at the call.
      co_return;
    }
  };
  LogCapture log;
  auto* f = scenes::create_object("F").add_component<Failing>();
  f->start_routine("now", f->at_once());
  // Two more frames give a routine that was wrongly kept the chance to log its failure again.
  frame();
  frame();
  auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("broke at once") != std::string::npos; }), 1);
  EXPECT_FALSE(f->is_routine_running("now"));
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

TEST_F(Routines, AJobAlreadyDoneStillWaitsForTheNextFrame) {
  struct Waiter : Component {
    std::vector<std::int64_t> resumed;
    Routine wait_for(JobRef<int> job) {
      co_await job;
      resumed.push_back(time::frame_count());
    }
  };
  auto* w = scenes::create_object("W").add_component<Waiter>();
  auto done = make_job<int>();
  // Completed before the routine starts, yet the await still pauses: the list is empty after
  // start_routine, and the resume comes in frame 1.
  done->complete(1);
  w->start_routine("j", w->wait_for(done));
  EXPECT_TRUE(w->resumed.empty());
  frame();
  EXPECT_EQ(w->resumed, (std::vector<std::int64_t>{1}));
}

}  // namespace
}  // namespace kestrava::testing
