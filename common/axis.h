#pragma once
// Enumerations shared by the beat synchronizers and their configurators.
#include <string_view>

namespace kestrava {

enum class Axis { XYZ = 0, x = 1, y = 2, z = 3 };
enum class RotationType { BySpeed = 0, Inherent = 1 };

inline constexpr std::string_view kAxisNames[] = {"XYZ", "x", "y", "z"};
inline constexpr std::string_view kRotationTypeNames[] = {"BySpeed", "Inherent"};

}  // namespace kestrava
