#pragma once
// FFmpeg prints its own lines ("[aac @ 0x...] 2 frames left in the queue") on standard error; they
// mean nothing to a user, who sees ours. `--verbose` lets its warnings and errors through.

namespace kestrava::app {

void set_library_log(bool verbose);

}  // namespace kestrava::app
