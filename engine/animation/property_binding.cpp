/*
 * Binds the curves of an animation clip to the things they drive, then writes their values at a
 * given time. bind_clip looks up objects, components and fields by name once and leaves one target
 * per curve; apply_clip evaluates the curves at each call and follows those targets without any
 * name lookup. Component properties pass through check_component_property, which needs only the
 * class description, before an instance is touched. Transform and rectangle channels are first
 * gathered per object and written after the other curves, so several channels of one position
 * become one write. Raw addresses in a target are used only after its component reference has been
 * tested.
 */
#include "engine/animation/property_binding.h"

#include <cmath>
#include <typeindex>

#include "engine/curves/curve.h"
#include "engine/scene/class_registry.h"

namespace kestrava::animation {

namespace {

struct ChannelName {
  const char* name;
  ObjectChannel channel;
};

// The one list of property names for objects: parse_object_channel searches it and
// object_property_names returns it in this order, so a new channel needs its name here to be
// bindable.
constexpr ChannelName kObjectChannels[] = {
    {"active", ObjectChannel::Active},
    {"position.x", ObjectChannel::PositionX},
    {"position.y", ObjectChannel::PositionY},
    {"position.z", ObjectChannel::PositionZ},
    {"euler.x", ObjectChannel::EulerX},
    {"euler.y", ObjectChannel::EulerY},
    {"euler.z", ObjectChannel::EulerZ},
    {"scale.x", ObjectChannel::ScaleX},
    {"scale.y", ObjectChannel::ScaleY},
    {"scale.z", ObjectChannel::ScaleZ},
    {"rect.position.x", ObjectChannel::RectPositionX},
    {"rect.position.y", ObjectChannel::RectPositionY},
    {"sizeOffset.x", ObjectChannel::SizeOffsetX},
    {"sizeOffset.y", ObjectChannel::SizeOffsetY},
    {"anchorMin.x", ObjectChannel::AnchorMinX},
    {"anchorMin.y", ObjectChannel::AnchorMinY},
    {"anchorMax.x", ObjectChannel::AnchorMaxX},
    {"anchorMax.y", ObjectChannel::AnchorMaxY},
    {"pivot.x", ObjectChannel::PivotX},
    {"pivot.y", ObjectChannel::PivotY},
};

// A mask of `count` neighbouring channels: for a first channel of value 4 and a count of 3 it is 7
// << 4, bits 4 to 6. It works only while the channels of a group stay consecutive in the enum.
std::uint32_t bits(ObjectChannel first, int count) { return ((1u << count) - 1) << static_cast<unsigned>(first); }

// Getter/setter fields read no references, so no context is needed.
class NoContext : public DataContext {
 public:
  SceneObject* resolve_object(std::string_view) override { return nullptr; }
  std::shared_ptr<Asset> resolve_asset(std::string_view) override { return nullptr; }
};

// The channel letters of a field type, or null when the type has none.
const char* channel_letters(std::type_index t) {
  // A letter's place in the string is its channel index, so "b" of a colour is 2. channel_address
  // and the array access for JSON channels both count the same way, so the orders must stay equal.
  if (t == typeid(Vec2)) return "xy";
  if (t == typeid(Vec3)) return "xyz";
  if (t == typeid(Vec4)) return "xyzw";
  if (t == typeid(Color)) return "rgba";
  return nullptr;
}

// Gives -1 for a type without channels and for anything but a single known letter: with "xyz", "z"
// gives 2, while "w", "xy" and an empty name give -1.
int channel_index(const char* letters, std::string_view c) {
  if (!letters || c.size() != 1) return -1;
  for (int i = 0; letters[i]; ++i)
    if (letters[i] == c[0]) return i;
  return -1;
}

std::string letters_list(const char* letters) {
  std::string s;
  for (int i = 0; letters[i]; ++i) s += std::string(s.empty() ? "" : ", ") + letters[i];
  return s;
}

// Expects a checked type and index: a type that is none of the vectors is taken as a Color, and an
// index past the last channel yields the last one.
float* channel_address(void* member, std::type_index t, int i) {
  if (t == typeid(Vec2)) {
    auto* v = static_cast<Vec2*>(member);
    return i == 0 ? &v->x : &v->y;
  }
  if (t == typeid(Vec3)) {
    auto* v = static_cast<Vec3*>(member);
    return i == 0 ? &v->x : i == 1 ? &v->y : &v->z;
  }
  if (t == typeid(Vec4)) {
    auto* v = static_cast<Vec4*>(member);
    return i == 0 ? &v->x : i == 1 ? &v->y : i == 2 ? &v->z : &v->w;
  }
  auto* c = static_cast<Color*>(member);
  return i == 0 ? &c->r : i == 1 ? &c->g : i == 2 ? &c->b : &c->a;
}

// bind_component_property treats a directly accessible number that is neither float nor int32 as a
// bool, so a type added here needs its own target kind there and its own conversion in apply_clip.
bool is_number_type(std::type_index t) {
  return t == typeid(float) || t == typeid(std::int32_t) || t == typeid(bool);
}

using MaterialSlot = std::shared_ptr<Material>;

// A material parameter: "_Strength" (a float), "_TintColor.a" (a colour channel), "_Offset.x" (a
// vector channel). A parameter the material lacks is added, as the renderer reads them by name.
float* material_parameter(Material& m, std::string_view param) {
  std::size_t dot = param.rfind('.');
  // Only a last dot with a name before it and exactly one character after it marks a channel:
  // "_TintColor.a" has 12 characters and its dot at 10, and 10 + 2 is 12. Other names, including
  // those whose last letter is no channel, are taken whole as a float parameter.
  if (dot != std::string_view::npos && dot > 0 && dot + 2 == param.size()) {
    std::string name(param.substr(0, dot));
    char c = param.back();
    if (std::string_view("rgba").find(c) != std::string_view::npos) {
      // try_emplace keeps an existing entry, so binding a parameter does not reset its value. The
      // address returned points into the material's own entry and is good only as long as that
      // entry exists.
      Color& col = m.colors.try_emplace(name).first->second;
      return c == 'r' ? &col.r : c == 'g' ? &col.g : c == 'b' ? &col.b : &col.a;
    }
    if (std::string_view("xyzw").find(c) != std::string_view::npos) {
      Vec4& v = m.vectors.try_emplace(name).first->second;
      return c == 'x' ? &v.x : c == 'y' ? &v.y : c == 'z' ? &v.z : &v.w;
    }
  }
  return &m.floats.try_emplace(std::string(param), 0.0f).first->second;
}

// The value of the last key at or before `time`: flags switch at their keys, never half way.
float held_value(const AnimationCurve& curve, float time) {
  // Each pair of keys is forced to constant interpolation, whatever the keys themselves ask for.
  // With 1 at 0 s and 0 at 2 s, the value at 1.9 s is still 1.
  return curves::evaluate(std::span<const AnimationKey>(curve.keys), time, 0.0f,
                          [](const AnimationKey&, const AnimationKey&) { return curves::Interpolation::constant; });
}

// The first live component, in component order, whose class is `cls` or counts as one by is_a.
// When an object has two that match, a curve reaches only the first.
Component* first_component_of(SceneObject& o, std::string_view cls) {
  for (const auto& c : o.components()) {
    if (c->is_destroyed()) continue;
    const ClassInfo* info = class_of(*c);
    if (info && registry::is_a(*info, cls)) return c.get();
  }
  return nullptr;
}

// Fills `t` for a component property; returns the problem, or "".
std::string bind_component_property(Component& comp, std::string_view property, CurveTarget& t) {
  const ClassInfo* cls = class_of(comp);
  if (!cls) return "the component's class is not registered";
  // The code below leans on this check: it uses the looked-up field without a null test and the
  // channel index without a range test.
  if (std::string problem = check_component_property(*cls, property); !problem.empty()) return problem;
  t.component = Ref<Component>(&comp);
  // A class with a field of its own called "enabled" has that field animated instead of the
  // component's switch.
  if (property == "enabled" && !registry::find_field(*cls, "enabled")) {
    t.kind = CurveTarget::Kind::Enabled;
    return {};
  }
  if (const FieldInfo* f = registry::find_field(*cls, property)) {
    // A field without an address can only be reached through its getter and setter, so the target
    // keeps the field description and apply_clip passes the value as JSON.
    if (!f->address) {
      t.kind = CurveTarget::Kind::JsonNumber;
      t.field = f;
      return {};
    }
    t.memory = f->address(comp);
    t.kind = f->value_type == typeid(float)          ? CurveTarget::Kind::Float
             : f->value_type == typeid(std::int32_t) ? CurveTarget::Kind::Int
                                                     : CurveTarget::Kind::Bool;
    return {};
  }
  // The split is at the first dot, so a material parameter keeps its own: "mat._TintColor.a" gives
  // "mat" and "_TintColor.a".
  std::size_t dot = property.find('.');
  std::string_view head = property.substr(0, dot), rest = property.substr(dot + 1);
  const FieldInfo* f = registry::find_field(*cls, head);
  if (f->value_type == typeid(MaterialSlot)) {
    if (!f->address) return "field \"" + std::string(head) + "\" cannot be animated (no direct access)";
    auto* slot = static_cast<MaterialSlot*>(f->address(comp));
    if (!*slot) return "field \"" + std::string(head) + "\" holds no material";
    // Shared materials (the template's, other copies') are copied once, so that animating this
    // object's material changes nothing else.
    if (slot->use_count() > 1) *slot = std::make_shared<Material>(**slot);
    // After the copy the field is the only owner, so a second curve on the same field finds a
    // count of 1 and writes to the same material instead of copying again.
    t.kind = CurveTarget::Kind::Material;
    t.memory = material_parameter(**slot, rest);
    // Both the field's address and the material found in it are kept, so apply_clip can notice
    // that the field was given another material, for which `memory` would be the wrong place.
    t.slot = slot;
    t.material = slot->get();
    return {};
  }
  int ch = channel_index(channel_letters(f->value_type), rest);
  if (!f->address) {
    t.kind = CurveTarget::Kind::JsonChannel;
    t.field = f;
    t.channel = static_cast<std::uint8_t>(ch);
    return {};
  }
  // One channel of a directly accessible vector or colour is just a float in memory, so it needs
  // no kind of its own.
  t.kind = CurveTarget::Kind::Float;
  t.memory = channel_address(f->address(comp), f->value_type, ch);
  return {};
}

}  // namespace

// `out` is left untouched when the name is unknown, so callers must look at the result before
// reading it.
bool parse_object_channel(std::string_view property, ObjectChannel& out) {
  for (const auto& c : kObjectChannels)
    if (property == c.name) {
      out = c.channel;
      return true;
    }
  return false;
}

const std::vector<std::string>& object_property_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& c : kObjectChannels) v.emplace_back(c.name);
    return v;
  }();
  return names;
}

// Holds only while the rectangle channels come last in the enum, after the active flag and the
// transform channels.
bool is_rect_channel(ObjectChannel c) { return c >= ObjectChannel::RectPositionX; }

// Returns the problem, or an empty string when the property can be animated. Having no instance,
// it cannot see an empty material field or a material field without direct access;
// bind_component_property reports those.
std::string check_component_property(const ClassInfo& cls, std::string_view property) {
  if (property.empty()) return "no property named";
  if (property == "enabled" && !registry::find_field(cls, "enabled")) return {};
  const std::string cname = "class " + cls.name;
  if (const FieldInfo* f = registry::find_field(cls, property)) {
    if (is_number_type(f->value_type)) return {};
    if (const char* letters = channel_letters(f->value_type))
      return "field \"" + f->name + "\" of " + cname + " is a " + f->type + ": animate one of its channels (" +
             f->name + "." + letters_list(letters) + ")";
    if (f->value_type == typeid(MaterialSlot))
      return "field \"" + f->name + "\" of " + cname + " is a material: animate one of its parameters (" + f->name +
             "._Name)";
    return "field \"" + f->name + "\" of " + cname + " is a " + f->type + ", which cannot be animated";
  }
  std::size_t dot = property.find('.');
  std::string_view head = property.substr(0, dot);
  const FieldInfo* f = registry::find_field(cls, head);
  if (!f) return "no field \"" + std::string(head) + "\" in " + cname;
  if (dot == std::string_view::npos) return "no field \"" + std::string(property) + "\" in " + cname;
  std::string_view rest = property.substr(dot + 1);
  if (f->value_type == typeid(MaterialSlot)) {
    // Only the form of the name is checked. A parameter the material does not have is no problem,
    // since material_parameter adds it.
    if (rest.empty() || rest.front() == '.') return "no material parameter named after \"" + f->name + ".\"";
    return {};
  }
  const char* letters = channel_letters(f->value_type);
  if (!letters) return "field \"" + f->name + "\" of " + cname + " is a " + f->type + " and has no channels";
  if (channel_index(letters, rest) < 0)
    return "\"" + std::string(rest) + "\" is not a channel of field \"" + f->name + "\" (a " + f->type +
           ": " + letters_list(letters) + ")";
  return {};
}

ClipBinding bind_clip(const AssetRef<AnimationClip>& clip, SceneObject& root,
                      const std::function<void(const std::string&)>& report) {
  ClipBinding b;
  b.clip = clip;
  if (!clip) return b;
  // Targets and hints run parallel to the clip's curves, index for index, and are sized up front.
  // A curve that fails is reported and keeps its place, so the others still bind and the indices
  // still match.
  b.targets.resize(clip->curves.size());
  b.key_hints.assign(clip->curves.size(), 0);
  for (std::size_t i = 0; i < clip->curves.size(); ++i) {
    const AnimationCurve& curve = clip->curves[i];
    CurveTarget& t = b.targets[i];
    auto fail = [&](const std::string& problem) {
      report("clip \"" + clip->name + "\": curves[" + std::to_string(i) + "] (" +
             (curve.path.empty() ? std::string("(self)") : curve.path) + " " +
             (curve.component.empty() ? "" : curve.component + ".") + curve.property + "): " + problem);
    };
    SceneObject* obj = curve.path.empty() ? &root : root.find_child(curve.path);
    if (!obj) {
      fail("no object at \"" + curve.path + "\"");
      continue;
    }
    if (curve.component.empty()) {
      ObjectChannel ch;
      if (!parse_object_channel(curve.property, ch)) {
        fail("not an object property");
        continue;
      }
      t.object = Ref<SceneObject>(obj);
      if (ch == ObjectChannel::Active) {
        t.kind = CurveTarget::Kind::Active;
        continue;
      }
      // The target already holds the object here but has no kind yet, so apply_clip passes over
      // it.
      if (is_rect_channel(ch) && !obj->rect_transform()) {
        fail("the object is not a UI object (it has no rectangle transform)");
        continue;
      }
      // Curves on the same object share one entry: position.x and position.y end in a single
      // position write. The target stores an index, not a pointer, because the vector may move its
      // entries as it grows.
      std::size_t ti = 0;
      while (ti < b.transforms.size() && b.transforms[ti].object.get() != obj) ++ti;
      if (ti == b.transforms.size()) {
        b.transforms.emplace_back();
        b.transforms.back().object = Ref<SceneObject>(obj);
      }
      t.kind = CurveTarget::Kind::Transform;
      t.channel = static_cast<std::uint8_t>(ch);
      t.transform = static_cast<std::uint16_t>(ti);
      continue;
    }
    Component* comp = first_component_of(*obj, curve.component);
    if (!comp) {
      fail("the object has no " + curve.component + " component");
      continue;
    }
    if (std::string problem = bind_component_property(*comp, curve.property, t); !problem.empty()) {
      // The attempt may have stored the component before it failed; clearing the target leaves
      // nothing half bound.
      t = CurveTarget{};
      fail(problem);
    }
  }
  return b;
}

void apply_clip(ClipBinding& b, float time) {
  if (!b.clip) return;
  const auto& curves = b.clip->curves;
  for (std::size_t i = 0; i < b.targets.size(); ++i) {
    CurveTarget& t = b.targets[i];
    using K = CurveTarget::Kind;
    switch (t.kind) {
      case K::None:
        break;
      case K::Float:
        // `memory` points into the component, so the reference is tested first, and at every curve
        // anew: an earlier curve may have switched something whose hooks destroyed it.
        if (t.component) *static_cast<float*>(t.memory) = curves[i].evaluate(time, &b.key_hints[i]);
        break;
      case K::Material:
        // Written only while the field still holds the material bound to.
        if (t.component && static_cast<MaterialSlot*>(t.slot)->get() == t.material)
          *static_cast<float*>(t.memory) = curves[i].evaluate(time, &b.key_hints[i]);
        break;
      case K::Int:
        // lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        if (t.component)
          *static_cast<std::int32_t*>(t.memory) =
              static_cast<std::int32_t>(std::lround(curves[i].evaluate(time, &b.key_hints[i])));
        break;
      case K::Bool:
        if (t.component) *static_cast<bool*>(t.memory) = held_value(curves[i], time) >= 0.5f;
        break;
      case K::Enabled:
        if (Component* c = t.component.get()) c->set_enabled(held_value(curves[i], time) >= 0.5f);
        break;
      case K::Active:
        if (SceneObject* o = t.object.get()) o->set_active(held_value(curves[i], time) >= 0.5f);
        break;
      case K::Transform: {
        TransformTarget& tt = b.transforms[t.transform];
        // Only noted here and written after the loop. When two curves drive the same channel of an
        // object, the later one stands.
        tt.values[t.channel] = curves[i].evaluate(time, &b.key_hints[i]);
        tt.mask |= 1u << t.channel;
        break;
      }
      case K::JsonNumber:
        if (Component* c = t.component.get()) {
          NoContext ctx;
          float v = t.field->value_type == typeid(bool) ? held_value(curves[i], time)
                                                        : curves[i].evaluate(time, &b.key_hints[i]);
          // The value is handed over in the field's own type: 2.6 becomes 3 for an integer and
          // true for a flag.
          Json j = t.field->value_type == typeid(float)          ? Json(v)
                   : t.field->value_type == typeid(std::int32_t) ? Json(static_cast<std::int32_t>(std::lround(v)))
                                                                 : Json(v >= 0.5f);
          t.field->set(*c, j, ctx);
        }
        break;
      case K::JsonChannel:
        if (Component* c = t.component.get()) {
          NoContext ctx;
          // The setter takes the whole value, so it is read, changed in one place and set again.
          // Curves on x and y of one field thus call the setter twice, the second starting from
          // what the first left.
          Json j = t.field->get(*c);
          if (j.is_array() && t.channel < j.size()) {
            j[t.channel] = curves[i].evaluate(time, &b.key_hints[i]);
            t.field->set(*c, j, ctx);
          }
        }
        break;
    }
  }

  for (TransformTarget& tt : b.transforms) {
    std::uint32_t m = tt.mask;
    // Cleared before writing, so that the next call starts with no channel marked.
    tt.mask = 0;
    if (!m) continue;
    SceneObject* o = tt.object.get();
    if (!o) continue;
    Transform& tr = o->transform();
    const float* v = tt.values;
    // Starts from the current value and replaces only the marked channels: (1, 2, 3) with only y
    // marked and a y value of 5 becomes (1, 5, 3), so channels without a curve keep what others
    // set.
    auto put3 = [&](Vec3 cur, ObjectChannel first) {
      int f = static_cast<int>(first);
      if (m & (1u << f)) cur.x = v[f];
      if (m & (1u << (f + 1))) cur.y = v[f + 1];
      if (m & (1u << (f + 2))) cur.z = v[f + 2];
      return cur;
    };
    // Changes the rectangle's fields in place, unlike put3, whose result goes through a transform
    // setter.
    auto put2 = [&](Vec2& cur, ObjectChannel first) {
      int f = static_cast<int>(first);
      if (m & (1u << f)) cur.x = v[f];
      if (m & (1u << (f + 1))) cur.y = v[f + 1];
    };
    if (m & bits(ObjectChannel::PositionX, 3)) tr.set_local_position(put3(tr.local_position(), ObjectChannel::PositionX));
    if (m & bits(ObjectChannel::EulerX, 3)) {
      // Reading angles back from the rotation loses turns and may flip axes; the last written
      // angles stand unless someone else has turned the object since.
      Vec3 e = tt.has_hint && tr.local_rotation() == tt.rotation_written ? tt.euler_hint : tr.local_euler_angles();
      e = put3(e, ObjectChannel::EulerX);
      tr.set_local_euler_angles(e);
      tt.euler_hint = e;
      // Read back from the transform rather than computed, so that the exact comparison at the
      // next call is against the rotation as the transform holds it. A difference then means that
      // something else turned the object, and the angles are read afresh.
      tt.rotation_written = tr.local_rotation();
      tt.has_hint = true;
    }
    if (m & bits(ObjectChannel::ScaleX, 3)) tr.set_local_scale(put3(tr.local_scale(), ObjectChannel::ScaleX));
    // Ten channels, the five x and y pairs written below. The rectangle transform is fetched again
    // each time, as the binding keeps no pointer to it.
    if (m & bits(ObjectChannel::RectPositionX, 10)) {
      if (RectTransform* r = o->rect_transform()) {
        put2(r->rect_position, ObjectChannel::RectPositionX);
        put2(r->size_offset, ObjectChannel::SizeOffsetX);
        put2(r->anchor_min, ObjectChannel::AnchorMinX);
        put2(r->anchor_max, ObjectChannel::AnchorMaxX);
        put2(r->pivot, ObjectChannel::PivotX);
      }
    }
  }
}

}  // namespace kestrava::animation
