#pragma once
// Names scene and template data once used, with the names that replaced them. Data still written
// with an old name is refused with the new one, so an old theme folder or scene says what to change
// instead of silently meaning something else.
#include <string>
#include <string_view>

namespace kestrava::scene_data {

struct RenamedName {
  std::string_view where;     // "rect": a key of an object's "rect"; "tag": the value of its "tag"
  std::string_view old_name;
  std::string_view new_name;  // "": none (no tag)
};

inline constexpr RenamedName kRenamedNames[] = {
    {"rect", "sizeDelta", "sizeOffset"},
    {"rect", "anchoredPosition", "position"},
    {"tag", "Untagged", ""},
};

// "renamed to ..." when `name` is an old name at `where`, else `otherwise`.
inline std::string renamed_or(std::string_view where, std::string_view name, std::string_view otherwise) {
  for (const RenamedName& r : kRenamedNames)
    if (r.where == where && r.old_name == name)
      return r.new_name.empty() ? "renamed to no " + std::string(where) + " (leave \"" + std::string(where) + "\" out)"
                                : "renamed to " + std::string(r.new_name);
  return std::string(otherwise);
}

}  // namespace kestrava::scene_data
