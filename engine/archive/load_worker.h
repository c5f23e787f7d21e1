#pragma once
// The thread that loads packages and their assets, so the main thread keeps drawing frames. One
// thread, jobs in the order they were posted; the process's exit waits for the job in hand.
#include <functional>

namespace kestrava::archive {

void post_load_work(std::function<void()> work);
// Returns once every job posted before has run and let go of what it held (tests and tools).
void wait_for_load_work();

}  // namespace kestrava::archive
