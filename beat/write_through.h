#pragma once
// A beat routine's write to a component it does not own: through a reference that empties when the
// component goes, so the routine ends instead of writing to a destroyed component.
//
//   restart_beat_routine("LightIntensity", move_to(max, [l] { return l->intensity; },
//                        write_through(Ref<Light>(l), [](Light& c, float v) { c.intensity = v; })));
#include "platform/ref.h"

namespace kestrava::beat {

template <class C, class Set>
auto write_through(Ref<C> ref, Set set) {
  return [ref, set](auto value) {
    C* c = ref.get();
    if (c) set(*c, value);
    return c != nullptr;
  };
}

}  // namespace kestrava::beat
