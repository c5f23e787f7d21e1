#include "app/theme_contract.h"

#include <set>

#include "platform/animation.h"
#include "engine/scene/class_registry.h"
#include "platform/component_registry.h"

namespace kestrava::app {
namespace {

// The loop classes and the fields the player reads from them.
struct LoopShape {
  const char* loop;
  const char* slots;        // photo slots (images); null for the text theme
  const char* names;        // name texts
  const char* days;         // day texts
  const char* months;       // month texts
  const char* clip_length;  // seconds, > 0; null: the slideshow's clip timing instead
};
constexpr LoopShape kLoops[] = {
    {"CardImageLoop", "CardImgs", "YourName_BDay_video", "Date_Bday_video", "Month_Bday_video", "ClipLength"},
    {"VideoImageLoop", "VideoImg", "YourName_Slideshow_video", "Date_Bday_video", "Month_Bday_video", nullptr},
    {"TextThemeLoop", nullptr, "nameList", "dateList", "monthList", "ClipLength"},
};

const std::string& class_name(const Component& c) {
  static const std::string none;
  const ClassInfo* info = class_of(c);
  return info ? info->name : none;
}

Json field_value(const Component& c, std::string_view field) {
  const ClassInfo* info = class_of(c);
  const FieldInfo* f = info ? registry::find_field(*info, field) : nullptr;
  return f && f->get ? f->get(c) : Json();
}

Component* component_named(const SceneObject& o, std::string_view cls) {
  for (const auto& c : o.components())
    if (c && class_name(*c) == cls) return c.get();
  return nullptr;
}

bool has_operation(const SceneObject& o, std::string_view op) {
  for (const auto& c : o.components()) {
    const ClassInfo* info = c ? class_of(*c) : nullptr;
    if (info && registry::find_operation(*info, op)) return true;
  }
  return false;
}

// The object a saved reference names ({"path": "Root/A/B", ...} or "Root/A/B"), inside the template.
const SceneObject* referenced(const SceneObject& root, const Json& ref) {
  const Json path = ref.is_object() ? ref.value("path", Json()) : ref;
  if (!path.is_string()) return nullptr;
  const std::string p = path.get<std::string>();
  if (p == root.name()) return &root;
  if (p.rfind(root.name() + "/", 0) != 0) return nullptr;
  return root.find_child(p.substr(root.name().size() + 1));
}

class Checker {
 public:
  Checker(const std::string& file, const SceneObject& root, archive::PackReport& report)
      : file_(file), root_(root), report_(report) {}

  void run() {
    std::vector<std::pair<const SceneObject*, const Component*>> loops;
    find_loops(root_, 0, loops);
    if (loops.empty()) return;
    check_stage();
    for (const auto& [object, loop] : loops) check_loop(*object, *loop);
    check_end_event();
  }

 private:
  void error(const std::string& at, const std::string& field, const std::string& message) {
    report_.errors.push_back({file_, at, field, message});
  }
  void warning(const std::string& at, const std::string& field, const std::string& message) {
    report_.warnings.push_back({file_, at, field, message});
  }

  // Bounded like every template walk: objects nest at most 64 deep.
  void find_loops(const SceneObject& o, int depth, std::vector<std::pair<const SceneObject*, const Component*>>& out) {
    if (depth > 64) return;
    for (const auto& c : o.components())
      for (const LoopShape& s : kLoops)
        if (c && class_name(*c) == s.loop) out.push_back({&o, c.get()});
    for (const auto& child : o.children())
      if (child) find_loops(*child, depth + 1, out);
  }

  void check_stage() {
    const SceneObject* stage = root_.child(0);
    if (!stage) {
      error(root_.path(), "", "the theme cannot start: the template has no child to play (its first child carries the animator that plays the theme)");
    } else if (!component_named(*stage, "Animator")) {
      error(stage->path(), "", "the theme cannot start: " + stage->path() + " has no animator (the template's first child carries the animator that plays the theme)");
    }
  }

  void check_loop(const SceneObject& at, const Component& loop) {
    const LoopShape* shape = nullptr;
    for (const LoopShape& s : kLoops)
      if (class_name(loop) == s.loop) shape = &s;
    if (!shape) return;
    const std::string cls = shape->loop;
    if (shape->slots) {
      const Json slots = field_value(loop, shape->slots);
      if (!slots.is_array() || slots.empty()) error(at.path(), cls + "." + shape->slots, "lists no photo slot: the photos have nowhere to go");
      if (slots.is_array())
        for (std::size_t i = 0; i < slots.size(); ++i) check_slot(at, cls + "." + shape->slots + "[" + std::to_string(i) + "]", slots[i]);
    }
    for (const char* texts : {shape->names, shape->days, shape->months}) {
      const Json list = field_value(loop, texts);
      if (!list.is_array()) continue;
      for (std::size_t i = 0; i < list.size(); ++i) check_text(at, cls + "." + texts + "[" + std::to_string(i) + "]", list[i]);
    }
    if (shape->clip_length) {
      const Json length = field_value(loop, shape->clip_length);
      if (!length.is_number() || !(length.get<double>() > 0))
        error(at.path(), cls + "." + shape->clip_length, "the theme's length in seconds must be more than 0 (the render's progress divides by it)");
    } else {
      const Json anim = field_value(loop, "anim");
      const Json lengths = field_value(loop, "imgLength");
      const Json slots = field_value(loop, shape->slots);
      if (!anim.is_array() || anim.size() < 3 || std::any_of(anim.begin(), anim.end(), [](const Json& a) { return a.is_null(); }))
        error(at.path(), cls + ".anim", "needs at least three clips (the clip timing reads the first three)");
      if (lengths.is_array() && slots.is_array() && lengths.size() != slots.size())
        error(at.path(), cls + ".imgLength", "has " + std::to_string(lengths.size()) + " times for " + std::to_string(slots.size()) +
                                                  " photo slots; give one time per slot");
      const Json animator = field_value(loop, "MainpreviewAnim");
      if (animator.is_null()) error(at.path(), cls + ".MainpreviewAnim", "names no animator: the slideshow's animation events have none to drive");
    }
  }

  void check_slot(const SceneObject& at, const std::string& field, const Json& ref) {
    const SceneObject* slot = ref.is_null() ? nullptr : referenced(root_, ref);
    const Component* image = slot ? component_named(*slot, "Image") : nullptr;
    if (!image) {
      error(at.path(), field, ref.is_null() ? "is null: a photo slot must be an image" : ref.dump() + " is not an image: a photo slot must be an image");
      return;
    }
    const Json fit = field_value(*image, "pictureFit");
    const Json keep = field_value(*image, "preserveAspect");
    if (fit == "Stretch" && keep != true)
      warning(slot->path(), "Image.pictureFit", "the photo slot stretches photos to its shape; \"pictureFit\": \"Cover\" fills it at the photo's own shape");
  }

  void check_text(const SceneObject& at, const std::string& field, const Json& ref) {
    const SceneObject* holder = ref.is_null() ? nullptr : referenced(root_, ref);
    const Component* text = holder ? component_named(*holder, "Text") : nullptr;
    if (!text) {
      error(at.path(), field, ref.is_null() ? "is null: it must be a text" : ref.dump() + " is not a text");
      return;
    }
    if (field_value(*text, "fit") == "None" && warned_texts_.insert(holder->path()).second)
      warning(holder->path(), "Text.fit", "the text has no fit mode: a long name runs out of its box; \"fit\": \"Shrink\" shrinks it to fit");
  }

  // Some animator's clip must call stopCaptur on its own object, and every event must reach an
  // operation of a component there (events call only the animator's own object).
  void check_end_event() {
    bool ends = false;
    walk_animators(root_, 0, ends);
    if (!ends)
      error(root_.path(), "", "no animation event calls stopCaptur on an object that has it: the video never ends (the render stops after a minute)");
  }

  void walk_animators(const SceneObject& o, int depth, bool& ends) {
    if (depth > 64) return;
    for (const auto& c : o.components()) {
      const auto* animator = dynamic_cast<const Animator*>(c.get());
      if (!animator || !animator->controller) continue;
      for (const AnimatorState& state : animator->controller->states) {
        if (!state.clip) continue;
        for (const AnimationEvent& e : state.clip->events) {
          const bool answered = has_operation(o, e.operation);
          if (e.operation == "stopCaptur" && answered) ends = true;
          if (!answered && unanswered_.insert(o.path() + "\n" + e.operation).second)
            error(o.path(), "Animator", "the event \"" + e.operation + "\" of the state \"" + state.name +
                                            "\" calls an operation no component of this object has");
        }
      }
    }
    for (const auto& child : o.children())
      if (child) walk_animators(*child, depth + 1, ends);
  }

  const std::string& file_;
  const SceneObject& root_;
  archive::PackReport& report_;
  std::set<std::string> warned_texts_, unanswered_;
};

}  // namespace

void check_theme_contract(const std::string& file, const SceneTemplate& tpl, archive::PackReport& report) {
  if (!tpl.root) return;
  Checker(file, *tpl.root, report).run();
}

}  // namespace kestrava::app
