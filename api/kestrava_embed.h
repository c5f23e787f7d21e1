#pragma once
// kestrava_create as the kestrava executable's own `host` command needs it: with the classes its
// build registers (the host probe build adds one), which a C host cannot name, and with the scene
// folder found as the command finds it. The C API is a thin shell over this.
#include <string>
#include <vector>

#include "engine/startup/engine.h"
#include "kestrava.h"

namespace kestrava::api {

struct Embedding {
  std::vector<engine::ClassRegistration> classes;  // empty: the core's (app/core_classes.h)
  // Without options.scenes_dir: true, the scenes installed next to the library; false, the host
  // session's own search (next to the executable, installed, the source tree).
  bool scenes_beside_library = true;
};

// kestrava_create. On failure *reason (may be NULL) receives the reason without the function's
// name in front, as `kestrava host` prints it.
kestrava_status create_core(const kestrava_options* options, const Embedding& how, kestrava_core** out,
                            std::string* reason = nullptr);

}  // namespace kestrava::api
