/*
 * Keeps one shared list of animators and steps them in list order from a frame hook. list_add
 * appends and installs the hook when there is none; list_remove blanks the entry, and drop_removed
 * erases the blanks and takes the hook out once the list is empty. The listed flag in an
 * animator's playback makes a repeated add or remove do nothing.
 */
#include "engine/animation/animation_pass.h"

#include <algorithm>
#include <vector>

#include "common/frame_time.h"
#include "engine/animation/animator_access.h"
#include "engine/scene/world.h"

namespace kestrava::animation {

namespace {

struct PassState {
  std::vector<Animator*> animators;  // null: removed while the pass ran
  int hook = -1;
  int running = 0;
};

PassState& pass() {
  static PassState s;
  return s;
}

void drop_removed() {
  PassState& s = pass();
  s.animators.erase(std::remove(s.animators.begin(), s.animators.end(), nullptr), s.animators.end());
  if (s.animators.empty() && s.hook >= 0) {
    engine::remove_hook(s.hook);
    s.hook = -1;
  }
}

}  // namespace

void list_add(Animator& a) {
  AnimatorPlayback& p = AnimatorAccess::playback(a);
  if (p.listed) return;
  PassState& s = pass();
  p.listed = true;
  s.animators.push_back(&a);
  if (s.hook < 0) s.hook = engine::add_hook(engine::Pass::Animation, [] { advance_all(time::delta()); });
}

void list_remove(Animator& a) {
  AnimatorPlayback& p = AnimatorAccess::playback(a);
  if (!p.listed) return;
  p.listed = false;
  PassState& s = pass();
  auto it = std::find(s.animators.begin(), s.animators.end(), &a);
  // Erasing here would shift entries under advance_all's index: with [A, B, C], A removing itself
  // would make the loop skip B.
  if (it != s.animators.end()) *it = nullptr;
  if (s.running == 0) drop_removed();
}

void advance_all(float dt) {
  PassState& s = pass();
  ++s.running;
  // Animators enabled by this pass's events start with the next one.
  const std::size_t n = s.animators.size();
  // Goes by index, since a list_add from an event may reallocate the vector.
  for (std::size_t i = 0; i < n; ++i)
    if (Animator* a = s.animators[i]) AnimatorAccess::step(*a, dt);
  // A nested call leaves the blanks to the outermost one.
  if (--s.running == 0) drop_removed();
}

std::size_t enabled_count() {
  const auto& list = pass().animators;
  return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [](Animator* a) { return a != nullptr; }));
}

bool hook_installed() { return pass().hook >= 0; }

}  // namespace kestrava::animation
