#pragma once
// JSON records read and written through one table of fields per record kind, and the one shape of
// every problem found in data: "file: object/path: Record.field: what".
//
// The object path is where the record sits (an object's path in a tree, "curves[2]" in a clip, an
// asset's path in a manifest); Record is a component class or the record's kind ("AnimationCurve").
// Scene data, animation clips and controllers, particle modules and the package manifest read
// this way; docs/scene-format.md shows the messages.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/component_registry.h"
#include "platform/json.h"

namespace kestrava::data {

struct Problem {
  std::string object_path;  // empty: the file's top record
  std::string record;       // the record's kind or class; shown only with a field
  std::string field;        // empty: the record as a whole
  std::string message;
};

// "Record.field" ("" without a field).
std::string qualified_field(const Problem& p);
// "file: object/path: Record.field: what", leaving out the parts that are empty.
std::string describe(const Problem& p, std::string_view file = {});

// Every problem found in one file's data, in the order found.
class Problems {
 public:
  explicit Problems(std::string file = {}) : file_(std::move(file)) {}
  void add(std::string object_path, std::string record, std::string field, std::string message);
  bool empty() const { return list_.empty(); }
  const std::vector<Problem>& list() const { return list_; }
  const std::string& file() const { return file_; }
  std::vector<std::string> lines() const;  // each described with the file

 private:
  std::string file_;
  std::vector<Problem> list_;
};

// Places inside data: ("", "curves") -> "curves", ("curves", 2) -> "curves[2]", ("curves[2]", "keys") -> "curves[2].keys".
std::string member_path(std::string_view base, std::string_view key);
std::string item_path(std::string_view base, std::size_t index);

// Readers that recurse over nested data (object trees) stop at this depth with a problem; the JSON
// text under them is bounded before, at max_json_depth (platform/json.h).
inline constexpr int max_nesting_depth = 64;

// The one way unknown keys are refused: each key of `object` that `known` lacks is the problem
// "Record.key: unknown key (known: a, b, c)" at `object_path`.
void reject_unknown_keys(const Json& object, const std::vector<std::string_view>& known, const std::string& object_path,
                         std::string_view record, Problems& problems);

// Where a record is read: the problems of its file and its place in the data.
struct Place {
  Problems* problems;
  std::string path;
  std::string owner = {};  // a field's place: the path of the record holding it
  Place member(std::string_view key) const { return {problems, member_path(path, key), path}; }
};

// The fields of one record kind, each declared once for reading and writing.
template <class R>
class RecordTable {
 public:
  // Reads the field's value into the record; throws FieldError with what is wrong. `at` is the
  // field's own place, for records nested in it. Empty: read by the caller before the record is
  // made (its identity: an object's "rect", a component's "class", an asset's "path").
  using Read = std::function<void(const Json& value, R& record, const Place& at)>;
  // The field's value; nullopt leaves the key out.
  using Write = std::function<std::optional<Json>(const R& record)>;

  struct Field {
    Field(std::string n, Read r, Write w, std::string m = {})
        : name(std::move(n)), read(std::move(r)), write(std::move(w)), missing(std::move(m)) {}
    std::string name;
    Read read;
    Write write;
    std::string missing;  // non-empty: the field is required and this is the problem without it
  };

  // `not_object`: the problem when the record is not a JSON object.
  RecordTable(std::string kind, std::string not_object, std::vector<Field> fields)
      : kind_(std::move(kind)), not_object_(std::move(not_object)), fields_(std::move(fields)) {}

  const std::string& kind() const { return kind_; }
  const std::vector<Field>& fields() const { return fields_; }

  std::vector<std::string_view> names() const {
    std::vector<std::string_view> n;
    for (const Field& f : fields_) n.push_back(f.name);
    return n;
  }

  // Unknown keys first, then every field in table order. `kind` overrides the record's name in
  // problems (a component's class). False when `j` is not an object (the one problem recorded).
  bool read(const Json& j, R& out, const Place& at, std::string_view kind = {}) const {
    const std::string record(kind.empty() ? std::string_view(kind_) : kind);
    if (!j.is_object()) {
      at.problems->add(at.path, record, "", not_object_ + ", got " + j.dump());
      return false;
    }
    reject_unknown_keys(j, names(), at.path, record, *at.problems);
    for (const Field& f : fields_)
      if (f.read) read_field(f, j, out, at, record);
    return true;
  }

  // One field alone (identity fields read before the rest). False when it is missing or wrong.
  bool read_one(std::string_view name, const Json& j, R& out, const Place& at) const {
    for (const Field& f : fields_)
      if (f.name == name) return read_field(f, j, out, at, kind_);
    return false;
  }

  Json write(const R& r) const {
    Json j = Json::object();
    for (const Field& f : fields_)
      if (f.write)
        if (std::optional<Json> v = f.write(r)) j[f.name] = std::move(*v);
    return j;
  }

 private:
  bool read_field(const Field& f, const Json& j, R& out, const Place& at, const std::string& record) const {
    auto it = j.find(f.name);
    if (it == j.end()) {
      if (!f.missing.empty()) at.problems->add(at.path, record, f.name, f.missing);
      return f.missing.empty();
    }
    try {
      f.read(*it, out, at.member(f.name));
      return true;
    } catch (const FieldError& e) {
      at.problems->add(at.path, record, f.name, e.what());
    } catch (const std::exception& e) {
      at.problems->add(at.path, record, f.name, e.what());
    }
    return false;
  }

  std::string kind_;
  std::string not_object_;
  std::vector<Field> fields_;
};

// A field bound to a member through a value codec: `read(const Json&) -> T` throwing FieldError and
// `write(const T&) -> Json`.
template <class R, class T, class ReadValue, class WriteValue>
typename RecordTable<R>::Field member(std::string name, T R::*m, ReadValue read, WriteValue write,
                                      std::string missing = {}) {
  return {std::move(name), [m, read](const Json& v, R& r, const Place&) { r.*m = read(v); },
          [m, write](const R& r) -> std::optional<Json> { return write(r.*m); }, std::move(missing)};
}

// Plain values, with the messages every reader gives ("expected a number, got \"2\"").
float read_number(const Json& j);  // finite, in float range
bool read_bool(const Json& j);
std::string read_string(const Json& j);
inline Json write_value(const auto& v) { return Json(v); }

// A list of records: each item read through `table` at "key[i]"; items that are not records are
// problems there and keep their default value.
template <class T>
void read_records(const Json& j, std::vector<T>& out, const RecordTable<T>& table, const Place& at,
                  const std::string& not_array) {
  if (!j.is_array()) throw FieldError(not_array);
  out.assign(j.size(), T{});
  for (std::size_t i = 0; i < j.size(); ++i) table.read(j[i], out[i], {at.problems, item_path(at.path, i)});
}

template <class T>
Json write_records(const std::vector<T>& list, const RecordTable<T>& table) {
  Json a = Json::array();
  for (const T& item : list) a.push_back(table.write(item));
  return a;
}

// Problems of a value read inside another reader's field (a particle module inside a component's
// field): thrown as one FieldError, each problem described without a file.
[[noreturn]] void raise_as_field_error(const Problems& problems);

}  // namespace kestrava::data
