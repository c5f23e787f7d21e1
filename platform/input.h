#pragma once
// Input plumbing: the back key, UI buttons bound to operations by name, input fields and sliders.
#include <string>
#include <vector>

#include "platform/component_registry.h"
#include "platform/scene.h"

namespace kestrava {

namespace input {
// True during the one frame in which the back key went down.
bool back_key_down();
}  // namespace input

// One entry of a button's click list: the operation `operation` of the component of class
// `component` on `object` (every component that has it, when `component` is empty).
struct ButtonBinding {
  Ref<SceneObject> object;
  std::string component;
  std::string operation;
  std::string argument;  // passed when the operation takes one string
};

template <>
struct FieldCodec<ButtonBinding> {
  static std::string type_name() { return "button_binding"; }
  static Json save(const ButtonBinding& b);
  static void load(ButtonBinding& b, const Json& j, DataContext& ctx);
  static void copy(const ButtonBinding& src, ButtonBinding& dst, const RefRemap& remap);
};

class Button : public Component {
 public:
  bool interactable = true;
  std::vector<ButtonBinding> onClick;

  // A press: runs every binding in order. Ignored while not interactable or not active.
  void click();
};

class InputField : public Component {
 public:
  std::string text;
  int characterLimit = 0;  // 0: no limit
  void set_text(std::string value);
};

class Slider : public Component {
 public:
  float minValue = 0;
  float maxValue = 1;
  float value = 0;
  void set_value(float v);
};

}  // namespace kestrava
