#pragma once
// The add-in configurators' shared start step: add one synchronizer of a fixed type to the own
// object, hand it `_IsAffectedToUserSetting`, then copy the configurator's own fields (its row of
// the mapping) in `copy_to`. Afterwards the configurator stays on the object, inert; the
// synchronizer keeps its constructor defaults for everything not copied.
//
//   class AddInSynchronizeLight : public AddInConfigurator<SynchronizeLight> {
//    public:
//     float Beats = 0, beatIntensity = 0, restIntensity = 0;
//    protected:
//     void copy_to(SynchronizeLight& s) override { s.bias = Beats; s.max = beatIntensity; s.min = restIntensity; }
//   };
#include "beat/beat_fields.h"
#include "platform/ref.h"
#include "platform/scene.h"

namespace kestrava {

template <class Sync>
class AddInConfigurator : public Component {
 public:
  bool _IsAffectedToUserSetting = false;

  void on_start() final {
    Sync* s = object().template add_component<Sync>();
    s->_IsAffectedToUserSetting = _IsAffectedToUserSetting;
    copy_to(*s);
    added_ = s;
  }

  // The synchronizer this configurator created, while it lives.
  Sync* added() const { return added_.get(); }

 protected:
  virtual void copy_to(Sync& s) = 0;

 private:
  Ref<Sync> added_;
};

// Registers `_IsAffectedToUserSetting`; each configurator registers the rest of its fields.
template <class T>
void configurator_fields(ClassBuilder<T>& c) {
  c.field("_IsAffectedToUserSetting", &T::_IsAffectedToUserSetting);
}

}  // namespace kestrava
