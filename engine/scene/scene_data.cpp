/*
 * Reads JSON into trees of scene objects and writes them back, with one set of record tables for
 * both directions. Reading takes two passes: Reader::build makes the objects and components and
 * queues the components' fields, then apply_fields sets them, when a reference can be looked up
 * among the finished roots. Faults in the data are gathered with the object's path rather than
 * stopping at the first; read_roots throws them together and check_roots returns them. The tables
 * call back into the Reader for nested records, so path_ and depth_ follow the recursion.
 */
#include "engine/scene/class_registry.h"
#include "engine/scene/scene_data.h"

#include "engine/data/record_table.h"
#include "engine/scene/world_state.h"
#include "platform/component_registry.h"

namespace kestrava::scene_data {

namespace {

using data::Place;
using data::RecordTable;

std::string join(const std::vector<std::string>& problems) {
  std::string s;
  for (const auto& p : problems) s += (s.empty() ? "" : "\n") + p;
  return s;
}

// Points into the caller's JSON and at a component its object owns, so both must live until
// apply_fields has run. The path is a copy because path_ has moved on by then.
struct PendingFields {
  Component* component;
  const ClassInfo* info;
  const Json* fields;
  std::string object_path;
};

class Reader;

// The records of scene data. Each table is declared once for reading and writing; `reader` is
// null when a table only writes.
RecordTable<SceneObject> object_table(Reader* reader);
RecordTable<SceneObject> transform_table(Reader* reader);
RecordTable<SceneObject> rect_table(Reader* reader);
RecordTable<Component> component_table(Reader* reader);

class Reader : public DataContext {
 public:
  // The tables only capture this in their lambdas and don't use it yet, which lets them be built
  // before the Reader is complete. assets is kept by reference and must outlive the Reader.
  Reader(std::string_view file, const AssetResolver& assets)
      : assets_(assets),
        problems_(std::string(file)),
        objects_(object_table(this)),
        transforms_(transform_table(this)),
        rects_(rect_table(this)),
        components_(component_table(this)) {}

  // The first part names a root and the rest is walked from it: "Card/Slot1" looks for Slot1 under
  // the root Card, and "Card" alone gives the root, as find_child returns its own object for an
  // empty path. When roots share a name, the next one is tried if the rest isn't found in the
  // first. Roots are listed only after they are built, so lookups belong in apply_fields.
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

  // An empty resolver is reported as a data error before the call, since calling an empty
  // std::function would throw std::bad_function_call.
  std::shared_ptr<Asset> resolve_asset(std::string_view path) override {
    if (!assets_) throw FieldError("asset \"" + std::string(path) + "\" named outside a theme package");
    return assets_(path);
  }

  // Problems of scene data sit at the object's path in its tree ("(root)" above every object).
  Place object_place() { return {&problems_, path_.empty() ? "(root)" : path_}; }

  void problem(const std::string& object_path, const std::string& record, const std::string& field,
               const std::string& what) {
    problems_.add(object_path.empty() ? "(root)" : object_path, record, field, what);
  }

  // Returns null only for a value that isn't a JSON object. The name is needed ahead of the table,
  // for the path; a missing or non-string one becomes empty here and is left to the table's name
  // field to refuse. A child Slot1 under Card gets the path Card/Slot1.
  std::shared_ptr<SceneObject> build(const Json& j, const std::string& parent_path) {
    if (!j.is_object()) {
      problem(parent_path, "", "", "an object must be a JSON object, got " + j.dump());
      return nullptr;
    }
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
    std::string path = parent_path.empty() ? name : parent_path + "/" + name;
    // The kind of transform is fixed when the object is made.
    auto o = std::make_shared<SceneObject>(name, j.contains("rect"));
    // Children are read inside this call and change path_, so each build puts the outer path back;
    // problems found later in the parent would otherwise carry the child's path.
    std::string outer = std::exchange(path_, path);
    ++depth_;
    objects_.read(j, *o, object_place());
    --depth_;
    path_ = std::move(outer);
    return o;
  }

  void read_transform(SceneObject& o, const Json& v) {
    if (!v.is_object()) throw FieldError("expected object");
    transforms_.read(v, o, object_place());
  }

  void read_rect(SceneObject& o, const Json& v) {
    if (!v.is_object()) throw FieldError("expected object");
    rects_.read(v, o, object_place());
  }

  void read_components(SceneObject& o, const Json& comps) {
    if (!comps.is_array()) throw FieldError("expected array");
    for (std::size_t i = 0; i < comps.size(); ++i) read_component(o, comps[i], i);
  }

  void read_children(SceneObject& o, const Json& kids) {
    if (!kids.is_array()) throw FieldError("expected array");
    // depth_ is 1 while a root is read, so with a limit of 3 a root, its child and its grandchild
    // are read and the grandchild's children are refused. An empty list is accepted at the limit.
    if (!kids.empty() && depth_ >= data::max_nesting_depth)
      throw FieldError("objects nest deeper than " + std::to_string(data::max_nesting_depth) + " levels");
    for (const Json& k : kids)
      if (auto child = build(k, path_)) {
        SceneObjectAccess::set_parent_raw(*child, &o);
        SceneObjectAccess::children(o).push_back(std::move(child));
      }
  }

  void read_component(SceneObject& o, const Json& c, std::size_t index) {
    // Until the component exists, a problem is placed by index, as in components[2]; after that
    // the class name is used.
    std::string where = "components[" + std::to_string(index) + "]";
    if (!c.is_object() || !c.contains("class") || !c["class"].is_string()) {
      problem(path_, "", where, "a component needs a \"class\" name");
      return;
    }
    std::string cls = c["class"].get<std::string>();
    const ClassInfo* info = registry::find(cls);
    if (!info) {
      problem(path_, "", where, "unknown component class \"" + cls + "\"");
      return;
    }
    if (!info->create) {
      problem(path_, "", where, "component class \"" + cls + "\" cannot be created from data");
      return;
    }
    auto comp = info->create();
    // Owner and class are set before the read because its "fields" entry reaches defer_fields,
    // which asks class_of for the class.
    ComponentAccess::set_object(*comp, &o);
    ComponentAccess::set_class(*comp, info);
    components_.read(c, *comp, object_place(), cls);
    SceneObjectAccess::components(o).push_back(std::move(comp));
  }

  // Fields are read once every object exists, so references can point anywhere in the data.
  void defer_fields(Component& comp, const Json& fields) {
    if (!fields.is_object()) throw FieldError("expected object");
    pending.push_back({&comp, class_of(comp), &fields, path_});
  }

  // Needs every root in place. A bad field is recorded and the loop goes on, and other standard
  // exceptions are treated like FieldError, so one wrong value doesn't hide the rest.
  void apply_fields() {
    for (auto& p : pending) {
      for (auto& [k, v] : p.fields->items()) {
        const FieldInfo* f = registry::find_field(*p.info, k);
        if (!f) {
          problem(p.object_path, p.info->name, k, "unknown field");
          continue;
        }
        try {
          f->set(*p.component, v, *this);
        } catch (const FieldError& e) {
          problem(p.object_path, p.info->name, k, e.what());
        } catch (const std::exception& e) {
          problem(p.object_path, p.info->name, k, e.what());
        }
      }
    }
  }

  std::vector<std::string> problems() const { return problems_.lines(); }

  std::vector<std::shared_ptr<SceneObject>> roots;

 private:
  const AssetResolver& assets_;
  data::Problems problems_;
  std::string path_;  // of the object being read
  int depth_ = 0;
  std::vector<PendingFields> pending;
  RecordTable<SceneObject> objects_, transforms_, rects_;
  RecordTable<Component> components_;
};

// A writer that returns nullopt has nothing to store, which is how default values stay out of the
// data: an empty tag, an active object and empty lists of components or children are all left out.
RecordTable<SceneObject> object_table(Reader* r) {
  using Field = RecordTable<SceneObject>::Field;
  // Captured by value below, since the table outlives this function's locals.
  const std::string no_name = "every object needs a non-empty name";
  return {"SceneObject", "an object must be a JSON object",
          {
              Field{"name",
                    [no_name](const Json& v, SceneObject& o, const Place&) {
                      if (!v.is_string() || v.get<std::string>().empty()) throw FieldError(no_name);
                      o.set_name(v.get<std::string>());
                    },
                    [](const SceneObject& o) -> std::optional<Json> { return o.name(); }, no_name},
              Field{"tag",
                    [](const Json& v, SceneObject& o, const Place&) {
                      if (!v.is_string()) throw FieldError("expected string");
                      o.set_tag(v.get<std::string>());
                    },
                    [](const SceneObject& o) -> std::optional<Json> {
                      if (o.tag().empty()) return std::nullopt;
                      return o.tag();
                    }},
              Field{"active",
                    [](const Json& v, SceneObject& o, const Place&) {
                      if (!v.is_boolean()) throw FieldError("expected bool");
                      // Sets the flag without set_active, which would refresh the activity of the
                      // subtree.
                      SceneObjectAccess::set_active_raw(o, v.get<bool>());
                    },
                    [](const SceneObject& o) -> std::optional<Json> {
                      if (o.active_self()) return std::nullopt;
                      return false;
                    }},
              Field{"transform", [r](const Json& v, SceneObject& o, const Place&) { r->read_transform(o, v); },
                    [](const SceneObject& o) -> std::optional<Json> {
                      Json t = transform_table(nullptr).write(o);
                      if (t.empty()) return std::nullopt;
                      return t;
                    }},
              Field{"rect", [r](const Json& v, SceneObject& o, const Place&) { r->read_rect(o, v); },
                    [](const SceneObject& o) -> std::optional<Json> {
                      // Written even when all its values are defaults, because the presence of
                      // "rect" is what makes build create a UI object.
                      if (!o.rect_transform()) return std::nullopt;
                      return rect_table(nullptr).write(o);
                    }},
              Field{"components", [r](const Json& v, SceneObject& o, const Place&) { r->read_components(o, v); },
                    [](const SceneObject& o) -> std::optional<Json> {
                      // Destroyed components are left out, and so are those with no registered
                      // class, as component_table's writers rely on one.
                      const RecordTable<Component> table = component_table(nullptr);
                      Json comps = Json::array();
                      for (auto& c : o.components())
                        if (!c->is_destroyed() && class_of(*c)) comps.push_back(table.write(*c));
                      if (comps.empty()) return std::nullopt;
                      return comps;
                    }},
              Field{"children", [r](const Json& v, SceneObject& o, const Place&) { r->read_children(o, v); },
                    [](const SceneObject& o) -> std::optional<Json> {
                      Json kids = Json::array();
                      for (auto& ch : o.children())
                        if (!ch->is_destroyed()) kids.push_back(write_tree(*ch));
                      if (kids.empty()) return std::nullopt;
                      return kids;
                    }},
          }};
}

RecordTable<SceneObject> transform_table(Reader* r) {
  using Field = RecordTable<SceneObject>::Field;
  return {"Transform", "expected object",
          {
              Field{"position",
                    [r](const Json& v, SceneObject& o, const Place&) {
                      Vec3 p;
                      FieldCodec<Vec3>::load(p, v, *r);
                      o.transform().set_local_position(p);
                    },
                    [](const SceneObject& o) -> std::optional<Json> {
                      // A UI object's x and y are its rectangle's; only depth is its own.
                      Vec3 p = o.transform().local_position();
                      // With a local position of (3, 4, 5), a plain object writes all three values
                      // and a UI object writes (0, 0, 5); at depth 0 the UI object writes nothing.
                      if (!o.rect_transform() && !(p == Vec3{})) return FieldCodec<Vec3>::save(p);
                      if (o.rect_transform() && p.z != 0) return FieldCodec<Vec3>::save({0, 0, p.z});
                      return std::nullopt;
                    }},
              Field{"rotation",
                    [r](const Json& v, SceneObject& o, const Place&) {
                      // Accepts Euler angles or a quaternion, but the writer uses only the
                      // quaternion, so the stored rotation isn't turned into angles and back.
                      if (v.is_object() && v.contains("quaternion")) {
                        Quat q;
                        FieldCodec<Quat>::load(q, v["quaternion"], *r);
                        o.transform().set_local_rotation(q);
                      } else {
                        Vec3 e;
                        FieldCodec<Vec3>::load(e, v, *r);
                        o.transform().set_local_euler_angles(e);
                      }
                    },
                    [](const SceneObject& o) -> std::optional<Json> {
                      Quat q = o.transform().local_rotation();
                      if (q == Quat{}) return std::nullopt;
                      return Json{{"quaternion", FieldCodec<Quat>::save(q)}};
                    }},
              Field{"scale",
                    [r](const Json& v, SceneObject& o, const Place&) {
                      Vec3 s;
                      FieldCodec<Vec3>::load(s, v, *r);
                      o.transform().set_local_scale(s);
                    },
                    [](const SceneObject& o) -> std::optional<Json> {
                      Vec3 s = o.transform().local_scale();
                      if (s == Vec3{1, 1, 1}) return std::nullopt;
                      return FieldCodec<Vec3>::save(s);
                    }},
          }};
}

RecordTable<SceneObject> rect_table(Reader* r) {
  using Field = RecordTable<SceneObject>::Field;
  // Builds one entry per RectTransform member. Both directions dereference rect_transform(), so
  // the object must be a UI object: build makes one whenever "rect" is present, and the "rect"
  // writer returns early for the rest.
  auto vec2 = [r](std::string name, Vec2 RectTransform::*m) {
    return Field{std::move(name),
                 [r, m](const Json& v, SceneObject& o, const Place&) {
                   FieldCodec<Vec2>::load(o.rect_transform()->*m, v, *r);
                 },
                 [m](const SceneObject& o) -> std::optional<Json> { return FieldCodec<Vec2>::save(o.rect_transform()->*m); }};
  };
  return {"RectTransform", "expected object",
          {vec2("anchorMin", &RectTransform::anchor_min), vec2("anchorMax", &RectTransform::anchor_max),
           vec2("pivot", &RectTransform::pivot), vec2("position", &RectTransform::rect_position),
           vec2("sizeOffset", &RectTransform::size_offset)}};
}

RecordTable<Component> component_table(Reader* r) {
  using Field = RecordTable<Component>::Field;
  return {"Component", "a component needs a \"class\" name",
          {
              // The class is read first: it decides what is made.
              Field{"class", {}, [](const Component& c) -> std::optional<Json> { return class_of(c)->name; }},
              Field{"enabled",
                    [](const Json& v, Component& c, const Place&) {
                      if (!v.is_boolean()) throw FieldError("expected bool");
                      ComponentAccess::set_enabled_raw(c, v.get<bool>());
                    },
                    [](const Component& c) -> std::optional<Json> {
                      if (c.enabled()) return std::nullopt;
                      return false;
                    }},
              Field{"fields", [r](const Json& v, Component& c, const Place&) { r->defer_fields(c, v); },
                    [](const Component& c) -> std::optional<Json> {
                      Json fields = Json::object();
                      // Every registered field is written, defaults included; only a class with no
                      // fields drops the key.
                      for (const FieldInfo* f : registry::fields_of(*class_of(c))) fields[f->name] = f->get(c);
                      if (fields.empty()) return std::nullopt;
                      return fields;
                    }},
          }};
}

// Hands back whatever was built even when problems were found, so the caller must look at problems
// before using the trees.
std::vector<std::shared_ptr<SceneObject>> read_all(const Json& objects, std::string_view file,
                                                   const AssetResolver& assets, std::vector<std::string>& problems) {
  Reader r(file, assets);
  if (!objects.is_array()) {
    r.problem("", "", "objects", "expected an array of objects");
  } else {
    for (const Json& o : objects)
      if (auto root = r.build(o, "")) r.roots.push_back(std::move(root));
    // Runs after the loop so that a field of the first root can refer to an object in the last.
    r.apply_fields();
  }
  problems = r.problems();
  return std::move(r.roots);
}

}  // namespace

// The base class is initialised first, so join reads p before it is moved into the member.
DataError::DataError(std::vector<std::string> p) : std::runtime_error(join(p)), problems(std::move(p)) {}

// Throws if there is a single problem; the trees then die with the local roots.
std::vector<std::shared_ptr<SceneObject>> read_roots(const Json& objects, std::string_view file,
                                                     const AssetResolver& assets) {
  std::vector<std::string> problems;
  auto roots = read_all(objects, file, assets, problems);
  if (!problems.empty()) throw DataError(std::move(problems));
  return roots;
}

// Reads the object as the only root, so a reference can resolve only within this tree, starting
// with the root's own name.
std::shared_ptr<SceneObject> read_tree(const Json& object, std::string_view file, const AssetResolver& assets) {
  auto roots = read_roots(Json::array({object}), file, assets);
  if (roots.size() != 1) throw DataError({std::string(file) + ": expected one object tree"});
  return roots.front();
}

// Does the full read, asset lookups included, and drops the trees at once.
std::vector<std::string> check_roots(const Json& objects, std::string_view file, const AssetResolver& assets) {
  std::vector<std::string> problems;
  read_all(objects, file, assets, problems);
  return problems;
}

// Recurses through the table's "children" writer, which skips destroyed children; the root itself
// isn't tested.
Json write_tree(const SceneObject& o) { return object_table(nullptr).write(o); }

}  // namespace kestrava::scene_data
