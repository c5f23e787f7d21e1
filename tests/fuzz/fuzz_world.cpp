#include "tests/fuzz/fuzz_world.h"

#include <memory>
#include <stdexcept>

namespace kestrava::fuzz {

host_driver::HostSession& world() {
  // Never destroyed: the process ends with it, and the libFuzzer main never returns.
  static host_driver::HostSession* session = [] {
    host_driver::HostOptions options;
    options.scenes_dir = KESTRAVA_FUZZ_SCENES;
    options.now = "2022-03-05T14:07:09.042";
    auto* s = new host_driver::HostSession(options, [](const host_driver::HostSession::Line&) {});
    s->handle({{"cmd", "frames"}, {"count", 1}});
    return s;
  }();
  return *session;
}

SceneObject& canvas() {
  world();
  SceneObject* c = scenes::find("Canvas");
  if (!c) throw std::logic_error("the fuzz scene has no Canvas");
  return *c;
}

void run_frames(int count) { world().handle({{"cmd", "frames"}, {"count", count}}); }

}  // namespace kestrava::fuzz
