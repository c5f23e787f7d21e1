/*
 * Checks positions, sizes and scales against the sane limits and describes those beyond them.
 * Templates are walked object by object, with paths built from the names on the way down; clips
 * are checked curve by curve, where the property's name picks the limit. Both word their messages
 * through beyond, so they read alike. Nothing is changed or refused here: the issues are returned
 * in tree or curve order, and an empty list means none were found.
 */
#include "engine/archive/geometry_range.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

#include "common/number_text.h"

namespace kestrava::archive {
namespace {

std::string beyond(float value, float limit, const char* what) {
  return float_text(value) + " is beyond the sane range for " + what + " (+-" + int_text(static_cast<long long>(limit)) +
         "); it is drawn clipped or not at all";
}

// The first channel beyond the limit (or not a number), as "x is ...".
std::optional<std::string> out_of_range(std::initializer_list<float> channels, float limit, const char* what) {
  const char* names[] = {"x", "y", "z"};
  int i = 0;
  for (float v : channels) {
    // Negated so that a NaN, which compares false with everything, counts as out of range.
    if (!(std::abs(v) <= limit)) return std::string(names[i]) + " " + beyond(v, limit, what);
    ++i;
  }
  return std::nullopt;
}
std::optional<std::string> out_of_range(Vec2 v, float limit, const char* what) { return out_of_range({v.x, v.y}, limit, what); }
std::optional<std::string> out_of_range(Vec3 v, float limit, const char* what) {
  return out_of_range({v.x, v.y, v.z}, limit, what);
}

// The property's limit and what it is, for curves of the object's own properties.
std::optional<std::pair<float, const char*>> limit_of(const AnimationCurve& c) {
  if (!c.component.empty()) return std::nullopt;
  auto starts = [&](const char* prefix) { return c.property.rfind(prefix, 0) == 0; };
  // The dot in the prefixes keeps longer names out: "scale.x" fits "scale.", "scaleMode" would
  // not.
  if (starts("position.") || starts("rect.position.")) return std::pair{kSanePosition, "positions"};
  if (starts("sizeOffset.")) return std::pair{kSanePosition, "sizes"};
  if (starts("scale.")) return std::pair{kSaneScale, "scales"};
  return std::nullopt;
}

}  // namespace

std::vector<GeometryIssue> template_geometry_issues(const SceneObject& root) {
  std::vector<GeometryIssue> out;
  // Our own stack: the tree's depth is bounded where it is read, but this walk needs no bound of its own.
  std::vector<std::pair<const SceneObject*, std::string>> stack{{&root, root.name()}};
  while (!stack.empty()) {
    const SceneObject* o = stack.back().first;
    // Moved out before pop_back destroys the entry; the children's paths are built from it below.
    const std::string path = std::move(stack.back().second);
    stack.pop_back();
    auto check = [&](std::optional<std::string> problem, const char* field) {
      if (problem) out.push_back({path, field, std::move(*problem)});
    };
    if (const RectTransform* rt = o->rect_transform()) {
      check(out_of_range(rt->rect_position, kSanePosition, "positions"), "RectTransform.position");
      check(out_of_range(rt->size_offset, kSanePosition, "sizes"), "RectTransform.sizeOffset");
      // The rect's position has only x and y, so z comes from the Transform. A list of one channel
      // is named "x" by out_of_range, so that first letter is cut off and "z" put in its place.
      if (auto z = out_of_range({o->transform().local_position().z}, kSanePosition, "positions"))
        out.push_back({path, "Transform.position", "z" + z->substr(1)});
    } else {
      check(out_of_range(o->transform().local_position(), kSanePosition, "positions"), "Transform.position");
    }
    check(out_of_range(o->transform().local_scale(), kSaneScale, "scales"), "Transform.scale");
    const auto& children = o->children();
    // Pushed in reverse so that the first child is popped first and the issues follow the order of
    // the tree.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({it->get(), path + "/" + (*it)->name()});
  }
  return out;
}

std::vector<GeometryIssue> clip_geometry_issues(const AnimationClip& clip) {
  std::vector<GeometryIssue> out;
  for (std::size_t i = 0; i < clip.curves.size(); ++i) {
    const AnimationCurve& c = clip.curves[i];
    const auto limit = limit_of(c);
    if (!limit) continue;
    for (std::size_t k = 0; k < c.keys.size(); ++k)
      if (!(std::abs(c.keys[k].value) <= limit->first)) {
        out.push_back({c.path, "curves[" + std::to_string(i) + "].keys[" + std::to_string(k) + "]",
                       c.property + " " + beyond(c.keys[k].value, limit->first, limit->second)});
        break;  // one line a curve
      }
  }
  return out;
}

}  // namespace kestrava::archive
