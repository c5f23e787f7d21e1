#pragma once
// The thread that loads packages and their assets, so the main thread keeps drawing frames. One
// thread, jobs in the order they were posted. The engine object (engine/startup) starts it when it
// starts and stops it when it stops: the job in hand finishes, jobs not taken yet are dropped (their
// owners hold only weak references to what they report to). Tools and tests that run no engine
// get one at their first job, stopped at exit.
#include <functional>

namespace kestrava::archive {

void start_load_worker();
void stop_load_worker();
bool load_worker_running();

void post_load_work(std::function<void()> work);
// Returns once every job posted before has run and let go of what it held (tests and tools).
void wait_for_load_work();

}  // namespace kestrava::archive
