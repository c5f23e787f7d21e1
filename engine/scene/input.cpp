/*
 * Holds a back-key press for one frame, carries button bindings to and from scene data, and runs
 * them on a click. A press waits in g_back_pending until begin_frame_input moves it to
 * g_back_down, so it clears at the following frame. Bindings are checked against the class
 * registry as they load, while their targets are looked up on each click.
 */
#include "engine/scene/class_registry.h"
#include "engine/scene/input.h"

#include <algorithm>

#include "common/log.h"
#include "engine/scene/scene_registration.h"
#include "platform/input.h"

namespace kestrava {
namespace {
bool g_back_pending = false;
bool g_back_down = false;
}  // namespace

namespace input {
bool back_key_down() { return g_back_down; }
}  // namespace input

namespace engine {
void press_back_key() { g_back_pending = true; }
void begin_frame_input() {
  g_back_down = g_back_pending;
  g_back_pending = false;
}
void reset_input() { g_back_pending = g_back_down = false; }
}  // namespace engine

Json FieldCodec<ButtonBinding>::save(const ButtonBinding& b) {
  Json j{{"object", FieldCodec<Ref<SceneObject>>::save(b.object)}, {"operation", b.operation}};
  if (!b.component.empty()) j["class"] = b.component;
  if (!b.argument.empty()) j["argument"] = b.argument;
  return j;
}

// Fills a local binding and assigns it last, so a FieldError leaves b as it was. The operation is
// checked against the registry only when a class is named; without one, click() calls it on the
// object itself.
void FieldCodec<ButtonBinding>::load(ButtonBinding& b, const Json& j, DataContext& ctx) {
  if (!j.is_object() || !j.contains("operation") || !j["operation"].is_string())
    throw FieldError("a button binding is {\"object\", \"class\", \"operation\"[, \"argument\"]}, got " + j.dump());
  ButtonBinding out;
  if (j.contains("object")) FieldCodec<Ref<SceneObject>>::load(out.object, j["object"], ctx);
  out.operation = j["operation"].get<std::string>();
  if (j.contains("class")) {
    if (!j["class"].is_string()) throw FieldError("binding class must be a string");
    out.component = j["class"].get<std::string>();
    if (!registry::find(out.component)) throw FieldError("unknown component class \"" + out.component + "\"");
    if (!registry::find_operation(*registry::find(out.component), out.operation))
      throw FieldError(out.component + " has no operation \"" + out.operation + "\"");
  }
  if (j.contains("argument")) {
    if (!j["argument"].is_string()) throw FieldError("binding argument must be a string");
    out.argument = j["argument"].get<std::string>();
  }
  b = std::move(out);
}

void FieldCodec<ButtonBinding>::copy(const ButtonBinding& src, ButtonBinding& dst, const RefRemap& remap) {
  dst = src;
  dst.object = Ref<SceneObject>(remap.map(src.object.get()));
}

void Button::click() {
  if (!interactable || !is_active_and_enabled()) return;
  auto bindings = onClick;  // an operation may change the list
  for (const auto& b : bindings) {
    SceneObject* target = b.object.get();
    if (!target) continue;
    // Empty means no argument: the operation gets null, not an empty string.
    const std::string* arg = b.argument.empty() ? nullptr : &b.argument;
    if (b.component.empty()) {
      call_operation(*target, b.operation, arg);
      continue;
    }
    Component* c = target->get_component(b.component);
    if (!c) {
      engine_log::write("Button " + object().path() + ": " + target->path() + " has no " + b.component);
      continue;
    }
    call_operation(*c, b.operation, arg);
  }
}

void InputField::set_text(std::string value) {
  // The limit counts characters, not bytes: a cut never splits a character's UTF-8 bytes.
  if (characterLimit > 0) {
    // With a limit of 2, "aéb" is the bytes 61 C3 A9 62: the third character starts at index 3, so
    // resize(3) leaves "aé". A limit of 0 or less leaves the text whole.
    int chars = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;  // a continuation byte
      if (++chars > characterLimit) {
        value.resize(i);
        break;
      }
    }
  }
  text = std::move(value);
}

// std::clamp needs its low bound first, so swapped limits are sorted: with minValue 10 and
// maxValue 0, 12 becomes 10.
void Slider::set_value(float v) { value = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue)); }

namespace engine {

// The strings are the keys of a component's "fields" in scene data; a key that matches none is
// reported there as an unknown field.
void register_scene_classes() {
  define_class<Button>("Button", [](auto& c) {
    c.field("interactable", &Button::interactable);
    c.field("onClick", &Button::onClick);
  });
  define_class<InputField>("InputField", [](auto& c) {
    c.field("text", &InputField::text);
    c.field("characterLimit", &InputField::characterLimit);
  });
  define_class<Slider>("Slider", [](auto& c) {
    c.field("minValue", &Slider::minValue);
    c.field("maxValue", &Slider::maxValue);
    c.field("value", &Slider::value);
  });
}

}  // namespace engine

}  // namespace kestrava
