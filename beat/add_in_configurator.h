#pragma once
// The add-in configurators' shared start step: add one synchronizer of a fixed type to the own
// object, hand it `_IsAffectedToUserSetting`, then copy the configurator's own fields into it as
// its mapping says. Afterwards the configurator stays on the object, inert; the synchronizer keeps
// its constructor defaults for everything not copied.
//
// A configurator lists its fields once, in `mapping()`: the name themes store it under, where it
// lives, and the synchronizer field it goes to (`kept`: stored, copied nowhere). The start step and
// the field registration both read that list.
//
//   class AddInSynchronizeLight : public AddInConfigurator<AddInSynchronizeLight, SynchronizeLight> {
//    public:
//     float Beats = 0, beatIntensity = 0, restIntensity = 0;
//     static auto mapping() {
//       using C = AddInSynchronizeLight;
//       using S = SynchronizeLight;
//       return std::tuple{copied("Beats", &C::Beats, &S::bias), copied("beatIntensity", &C::beatIntensity, &S::max),
//                         copied("restIntensity", &C::restIntensity, &S::min)};
//     }
//   };
#include <tuple>

#include "beat/beat_fields.h"
#include "platform/ref.h"
#include "platform/scene.h"

namespace kestrava {

template <class Config, class F, class SyncOwner, class G>
struct CopiedField {
  const char* name;
  F Config::*from;
  G SyncOwner::*to;
};
template <class Config, class F>
struct KeptField {
  const char* name;
  F Config::*from;
};

template <class Config, class F, class SyncOwner, class G>
constexpr CopiedField<Config, F, SyncOwner, G> copied(const char* name, F Config::*from, G SyncOwner::*to) {
  return {name, from, to};
}
template <class Config, class F>
constexpr KeptField<Config, F> kept(const char* name, F Config::*from) {
  return {name, from};
}

template <class Self, class Sync>
class AddInConfigurator : public Component {
 public:
  bool _IsAffectedToUserSetting = false;

  void on_start() final {
    Sync* s = object().template add_component<Sync>();
    s->_IsAffectedToUserSetting = _IsAffectedToUserSetting;
    const Self& self = static_cast<const Self&>(*this);
    std::apply([&](const auto&... row) { (copy_row(self, row, *s), ...); }, Self::mapping());
    added_ = s;
  }

  // The synchronizer this configurator created, while it lives.
  Sync* added() const { return added_.get(); }

 private:
  template <class Config, class F, class SyncOwner, class G>
  static void copy_row(const Self& self, const CopiedField<Config, F, SyncOwner, G>& row, Sync& s) {
    s.*row.to = self.*row.from;
  }
  template <class Config, class F>
  static void copy_row(const Self&, const KeptField<Config, F>&, Sync&) {}

  Ref<Sync> added_;
};

// Registers `_IsAffectedToUserSetting`, then every field of the configurator's mapping, in order.
template <class T>
void configurator_fields(ClassBuilder<T>& c) {
  c.field("_IsAffectedToUserSetting", &T::_IsAffectedToUserSetting);
  std::apply([&](const auto&... row) { (c.field(row.name, row.from), ...); }, T::mapping());
}

}  // namespace kestrava
