#include "engine/scene/scene_data.h"

#include <set>

#include "engine/scene/renamed_names.h"
#include "engine/scene/world_state.h"
#include "platform/component_registry.h"

namespace kestrava::scene_data {

namespace {

std::string join(const std::vector<std::string>& problems) {
  std::string s;
  for (const auto& p : problems) s += (s.empty() ? "" : "\n") + p;
  return s;
}

struct PendingFields {
  Component* component;
  const ClassInfo* info;
  const Json* fields;
  std::string object_path;
};

class Reader : public DataContext {
 public:
  Reader(std::string_view file, const AssetResolver& assets) : file_(file), assets_(assets) {}

  SceneObject* resolve_object(std::string_view path) override {
    std::string_view p = path;
    if (!p.empty() && p.front() == '/') p.remove_prefix(1);
    auto slash = p.find('/');
    std::string_view first = p.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
    for (auto& r : roots)
      if (r->name() == first)
        if (SceneObject* o = r->find_child(rest)) return o;
    return nullptr;
  }

  std::shared_ptr<Asset> resolve_asset(std::string_view path) override {
    if (!assets_) throw FieldError("asset \"" + std::string(path) + "\" named outside a theme package");
    return assets_(path);
  }

  void problem(const std::string& object_path, const std::string& field, const std::string& what) {
    std::string s = file_ + ": " + (object_path.empty() ? "(root)" : object_path);
    if (!field.empty()) s += ": " + field;
    problems.push_back(s + ": " + what);
  }

  std::shared_ptr<SceneObject> build(const Json& j, const std::string& parent_path) {
    if (!j.is_object()) {
      problem(parent_path, "", "an object must be a JSON object, got " + j.dump());
      return nullptr;
    }
    static const std::set<std::string> kKeys = {"name", "tag", "active", "transform", "rect", "components", "children"};
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
    std::string path = parent_path.empty() ? name : parent_path + "/" + name;
    if (name.empty()) problem(path, "name", "every object needs a non-empty name");
    for (auto& [k, v] : j.items())
      if (!kKeys.count(k)) problem(path, k, "unknown key");
    bool ui = j.contains("rect");
    auto o = std::make_shared<SceneObject>(name, ui);
    if (j.contains("tag")) {
      if (j["tag"].is_string())
        o->set_tag(j["tag"].get<std::string>());
      else
        problem(path, "tag", "expected string");
      if (std::string why = renamed_or("tag", o->tag(), ""); !why.empty())
        problem(path, "tag", "\"" + o->tag() + "\": " + why);
    }
    if (j.contains("active")) {
      if (j["active"].is_boolean())
        SceneObjectAccess::set_active_raw(*o, j["active"].get<bool>());
      else
        problem(path, "active", "expected bool");
    }
    read_transform(*o, j, path);
    if (j.contains("components")) {
      const Json& comps = j["components"];
      if (!comps.is_array()) {
        problem(path, "components", "expected array");
      } else {
        for (std::size_t i = 0; i < comps.size(); ++i) read_component(*o, comps[i], path, i);
      }
    }
    if (j.contains("children")) {
      const Json& kids = j["children"];
      if (!kids.is_array()) {
        problem(path, "children", "expected array");
      } else {
        for (const Json& k : kids)
          if (auto child = build(k, path)) {
            SceneObjectAccess::set_parent_raw(*child, o.get());
            SceneObjectAccess::children(*o).push_back(std::move(child));
          }
      }
    }
    return o;
  }

  void read_transform(SceneObject& o, const Json& j, const std::string& path) {
    if (j.contains("transform")) {
      const Json& t = j["transform"];
      if (!t.is_object()) {
        problem(path, "transform", "expected object");
      } else {
        for (auto& [k, v] : t.items()) {
          try {
            if (k == "position") {
              Vec3 p;
              FieldCodec<Vec3>::load(p, v, *this);
              o.transform().set_local_position(p);
            } else if (k == "rotation") {
              if (v.is_object() && v.contains("quaternion")) {
                Quat q;
                FieldCodec<Quat>::load(q, v["quaternion"], *this);
                o.transform().set_local_rotation(q);
              } else {
                Vec3 e;
                FieldCodec<Vec3>::load(e, v, *this);
                o.transform().set_local_euler_angles(e);
              }
            } else if (k == "scale") {
              Vec3 s;
              FieldCodec<Vec3>::load(s, v, *this);
              o.transform().set_local_scale(s);
            } else {
              problem(path, "transform." + k, "unknown key");
            }
          } catch (const FieldError& e) {
            problem(path, "transform." + k, e.what());
          }
        }
      }
    }
    if (j.contains("rect")) {
      const Json& r = j["rect"];
      RectTransform* rt = o.rect_transform();
      if (!r.is_object()) {
        problem(path, "rect", "expected object");
        return;
      }
      for (auto& [k, v] : r.items()) {
        Vec2* target = k == "anchorMin"          ? &rt->anchor_min
                       : k == "anchorMax"        ? &rt->anchor_max
                       : k == "pivot"            ? &rt->pivot
                       : k == "position"         ? &rt->rect_position
                       : k == "sizeOffset"       ? &rt->size_offset
                                                 : nullptr;
        if (!target) {
          problem(path, "rect." + k, renamed_or("rect", k, "unknown key"));
          continue;
        }
        try {
          FieldCodec<Vec2>::load(*target, v, *this);
        } catch (const FieldError& e) {
          problem(path, "rect." + k, e.what());
        }
      }
    }
  }

  void read_component(SceneObject& o, const Json& c, const std::string& path, std::size_t index) {
    std::string where = "components[" + std::to_string(index) + "]";
    if (!c.is_object() || !c.contains("class") || !c["class"].is_string()) {
      problem(path, where, "a component needs a \"class\" name");
      return;
    }
    std::string cls = c["class"].get<std::string>();
    const ClassInfo* info = registry::find(cls);
    if (!info) {
      problem(path, where, "unknown component class \"" + cls + "\"");
      return;
    }
    if (!info->create) {
      problem(path, where, "component class \"" + cls + "\" cannot be created from data");
      return;
    }
    for (auto& [k, v] : c.items())
      if (k != "class" && k != "enabled" && k != "fields") problem(path, where + "." + k, "unknown key");
    auto comp = info->create();
    ComponentAccess::set_object(*comp, &o);
    ComponentAccess::set_class(*comp, info);
    if (c.contains("enabled")) {
      if (c["enabled"].is_boolean())
        ComponentAccess::set_enabled_raw(*comp, c["enabled"].get<bool>());
      else
        problem(path, cls + ".enabled", "expected bool");
    }
    if (c.contains("fields")) {
      if (!c["fields"].is_object())
        problem(path, cls + ".fields", "expected object");
      else
        pending.push_back({comp.get(), info, &c["fields"], path});
    }
    SceneObjectAccess::components(o).push_back(std::move(comp));
  }

  // Fields are read once every object exists, so references can point anywhere in the data.
  void apply_fields() {
    for (auto& p : pending) {
      for (auto& [k, v] : p.fields->items()) {
        const FieldInfo* f = registry::find_field(*p.info, k);
        if (!f) {
          problem(p.object_path, p.info->name + "." + k, "unknown field");
          continue;
        }
        try {
          f->set(*p.component, v, *this);
        } catch (const FieldError& e) {
          problem(p.object_path, p.info->name + "." + k, e.what());
        } catch (const std::exception& e) {
          problem(p.object_path, p.info->name + "." + k, e.what());
        }
      }
    }
  }

  std::string file_;
  const AssetResolver& assets_;
  std::vector<std::shared_ptr<SceneObject>> roots;
  std::vector<PendingFields> pending;
  std::vector<std::string> problems;
};

std::vector<std::shared_ptr<SceneObject>> read_all(const Json& objects, std::string_view file,
                                                   const AssetResolver& assets, std::vector<std::string>& problems) {
  Reader r(file, assets);
  if (!objects.is_array()) {
    r.problem("", "objects", "expected an array of objects");
  } else {
    for (const Json& o : objects)
      if (auto root = r.build(o, "")) r.roots.push_back(std::move(root));
    r.apply_fields();
  }
  problems = std::move(r.problems);
  return std::move(r.roots);
}

}  // namespace

DataError::DataError(std::vector<std::string> p) : std::runtime_error(join(p)), problems(std::move(p)) {}

std::vector<std::shared_ptr<SceneObject>> read_roots(const Json& objects, std::string_view file,
                                                     const AssetResolver& assets) {
  std::vector<std::string> problems;
  auto roots = read_all(objects, file, assets, problems);
  if (!problems.empty()) throw DataError(std::move(problems));
  return roots;
}

std::shared_ptr<SceneObject> read_tree(const Json& object, std::string_view file, const AssetResolver& assets) {
  auto roots = read_roots(Json::array({object}), file, assets);
  if (roots.size() != 1) throw DataError({std::string(file) + ": expected one object tree"});
  return roots.front();
}

std::vector<std::string> check_roots(const Json& objects, std::string_view file, const AssetResolver& assets) {
  std::vector<std::string> problems;
  read_all(objects, file, assets, problems);
  return problems;
}

Json write_tree(const SceneObject& o) {
  Json j;
  j["name"] = o.name();
  if (!o.tag().empty()) j["tag"] = o.tag();
  if (!o.active_self()) j["active"] = false;
  const Transform& t = o.transform();
  Json tj = Json::object();
  Vec3 p = t.local_position();
  if (!o.rect_transform() && !(p == Vec3{})) tj["position"] = FieldCodec<Vec3>::save(p);
  if (o.rect_transform() && p.z != 0) tj["position"] = FieldCodec<Vec3>::save({0, 0, p.z});
  if (!(t.local_rotation() == Quat{})) tj["rotation"] = Json{{"quaternion", FieldCodec<Quat>::save(t.local_rotation())}};
  if (!(t.local_scale() == Vec3{1, 1, 1})) tj["scale"] = FieldCodec<Vec3>::save(t.local_scale());
  if (!tj.empty()) j["transform"] = tj;
  if (const RectTransform* r = o.rect_transform()) {
    j["rect"] = {{"anchorMin", FieldCodec<Vec2>::save(r->anchor_min)},
                 {"anchorMax", FieldCodec<Vec2>::save(r->anchor_max)},
                 {"pivot", FieldCodec<Vec2>::save(r->pivot)},
                 {"position", FieldCodec<Vec2>::save(r->rect_position)},
                 {"sizeOffset", FieldCodec<Vec2>::save(r->size_offset)}};
  }
  Json comps = Json::array();
  for (auto& c : o.components()) {
    if (c->is_destroyed()) continue;
    const ClassInfo* info = class_of(*c);
    if (!info) continue;
    Json cj{{"class", info->name}};
    if (!c->enabled()) cj["enabled"] = false;
    Json fields = Json::object();
    for (const FieldInfo* f : registry::fields_of(*info)) fields[f->name] = f->get(*c);
    if (!fields.empty()) cj["fields"] = fields;
    comps.push_back(cj);
  }
  if (!comps.empty()) j["components"] = comps;
  Json kids = Json::array();
  for (auto& ch : o.children())
    if (!ch->is_destroyed()) kids.push_back(write_tree(*ch));
  if (!kids.empty()) j["children"] = kids;
  return j;
}

}  // namespace kestrava::scene_data
