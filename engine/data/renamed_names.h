#pragma once
// Names our data once used, with the names that replaced them. Data still written with an old name
// is refused with the new one, so an old theme folder or scene says what to change instead of
// silently meaning something else.
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::data {

struct RenamedName {
  std::string_view record;    // the record kind whose key (or, for a value, whose field) it was
  std::string_view old_name;
  std::string_view new_name;  // "": none (the value is left out)
};

// Keys of records.
inline constexpr RenamedName kRenamedKeys[] = {
    {"RectTransform", "sizeDelta", "sizeOffset"},
    {"RectTransform", "anchoredPosition", "position"},
};

// Values of fields ("SceneObject.tag", an animation curve's object property).
inline constexpr RenamedName kRenamedValues[] = {
    {"SceneObject.tag", "Untagged", ""},
    {"AnimationCurve.property", "anchoredPosition.x", "rect.position.x"},
    {"AnimationCurve.property", "anchoredPosition.y", "rect.position.y"},
    {"AnimationCurve.property", "sizeDelta.x", "sizeOffset.x"},
    {"AnimationCurve.property", "sizeDelta.y", "sizeOffset.y"},
};

// "renamed to sizeOffset" when `key` is an old key of `record`.
inline std::optional<std::string> renamed_key(std::string_view record, std::string_view key) {
  for (const RenamedName& r : kRenamedKeys)
    if (r.record == record && r.old_name == key) return "renamed to " + std::string(r.new_name);
  return std::nullopt;
}

// "\"Untagged\": renamed to no tag (leave \"tag\" out)" when `value` is an old value of `field`
// ("SceneObject.tag").
inline std::optional<std::string> renamed_value(std::string_view field, std::string_view value) {
  for (const RenamedName& r : kRenamedValues) {
    if (r.record != field || r.old_name != value) continue;
    std::string key(field.substr(field.rfind('.') + 1));
    std::string quoted = "\"" + std::string(value) + "\": ";
    if (r.new_name.empty()) return quoted + "renamed to no " + key + " (leave \"" + key + "\" out)";
    return quoted + "renamed to " + std::string(r.new_name);
  }
  return std::nullopt;
}

}  // namespace kestrava::data
