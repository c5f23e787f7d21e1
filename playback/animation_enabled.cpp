/*
 * Publishes the most recently started component as the shared instance and, when CardAnim is
 * called, enables the card's animator, reporting a missing one instead of throwing.
 */
#include "playback/animation_enabled.h"

#include <stdexcept>
#include <string>

#include "host/error_sink.h"
#include "platform/component_registry.h"

namespace kestrava {

Ref<AnimationEnabled> AnimationEnabled::instance;

void AnimationEnabled::on_start() { instance = Ref<AnimationEnabled>(this); }

void AnimationEnabled::CardAnim() {
  try {
    Animator* configured = CardAnimatorAnim.get();
    if (!configured) throw std::runtime_error("no card animator is set");
    // The animator is looked up again through the object of the configured one, so what gets
    // enabled is whatever animator that lookup returns.
    Animator* animator = configured->object().get_component<Animator>();
    if (!animator) throw std::runtime_error("the card animator's object has no animator");
    animator->set_enabled(true);
  } catch (const std::exception& e) {
    // The prefix has no separator: an unset reference reads "exanimno card animator is set".
    report_error("exanim" + std::string(e.what()));
  }
}

void register_animation_enabled_class() {
  define_class<AnimationEnabled>("AnimationEnabled", [](auto& c) {
    c.field("CardAnimatorAnim", &AnimationEnabled::CardAnimatorAnim);
    c.operation("CardAnim", &AnimationEnabled::CardAnim);
    c.instance_reference("instance", &AnimationEnabled::instance);
  });
}

}  // namespace kestrava
