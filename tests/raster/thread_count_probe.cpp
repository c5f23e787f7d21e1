// Prints the render pool's default size and the usable cores as this process sees them, for the
// thread-count test to run under a narrowed CPU affinity.
#include <cstdio>

#include "engine/raster/thread_pool.h"

int main() {
  std::printf("%d %d\n", kestrava::raster::default_thread_count(), kestrava::raster::usable_core_count());
  return 0;
}
