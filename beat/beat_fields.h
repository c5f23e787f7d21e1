#pragma once
// How beat components show their fields to scene data, theme data and the host protocol: the two
// enumerations by member name (or any 32-bit number, as stored themes may hold values outside the
// members), and the fields every synchronizer shares.
#include "beat/sound_syncer.h"
#include "common/axis.h"
#include "platform/component_registry.h"

namespace kestrava {

template <>
struct EnumNames<Axis> {
  static constexpr const auto& names = kAxisNames;
  static constexpr bool any_value = true;
};
template <>
struct EnumNames<RotationType> {
  static constexpr const auto& names = kRotationTypeNames;
  static constexpr bool any_value = true;
};

// The base SoundSyncer (bias, timeStep, timeToBeat, TotalTimeT) and `_IsAffectedToUserSetting`,
// stored with the theme and read by nothing.
template <class T>
void synchronizer_fields(ClassBuilder<T>& c) {
  static_assert(std::is_base_of_v<SoundSyncer, T>);
  c.base("SoundSyncer");
  c.field("_IsAffectedToUserSetting", &T::_IsAffectedToUserSetting);
}

}  // namespace kestrava
