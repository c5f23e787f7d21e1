/*
 * Turns problems found in JSON data into text and holds the checks the field readers share. The
 * value readers throw FieldError without knowing where they are; RecordTable::read_field catches
 * it and adds the path, record and field to a Problems list, so one bad field does not stop the
 * others. The file name joins only when lines() describes the list.
 */
#include "engine/data/record_table.h"

#include <cmath>
#include <optional>


namespace kestrava::data {

std::string qualified_field(const Problem& p) {
  if (p.field.empty()) return "";
  return p.record.empty() ? p.field : p.record + "." + p.field;
}

std::string describe(const Problem& p, std::string_view file) {
  std::string s;
  if (!file.empty()) s += std::string(file) + ": ";
  if (!p.object_path.empty()) s += p.object_path + ": ";
  // A record without a field shows nothing: path "curves[2]", record "AnimationCurve" and message
  // "bad" give "curves[2]: bad".
  if (std::string f = qualified_field(p); !f.empty()) s += f + ": ";
  return s + p.message;
}

void Problems::add(std::string object_path, std::string record, std::string field, std::string message) {
  list_.push_back({std::move(object_path), std::move(record), std::move(field), std::move(message)});
}

std::vector<std::string> Problems::lines() const {
  std::vector<std::string> out;
  for (const Problem& p : list_) out.push_back(describe(p, file_));
  return out;
}

std::string member_path(std::string_view base, std::string_view key) {
  if (base.empty()) return std::string(key);
  return std::string(base) + "." + std::string(key);
}

std::string item_path(std::string_view base, std::size_t index) {
  return std::string(base) + "[" + std::to_string(index) + "]";
}

void reject_unknown_keys(const Json& object, const std::vector<std::string_view>& known, const std::string& object_path,
                         std::string_view record, Problems& problems) {
  // Adds no problem here, as RecordTable::read reports a non-object before it calls this.
  if (!object.is_object()) return;
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool found = false;
    for (std::string_view k : known) found = found || it.key() == k;
    if (found) continue;
    std::string list;
    for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
    problems.add(object_path, std::string(record), it.key(), "unknown key (known: " + list + ")");
  }
}

float read_number(const Json& j) {
  if (!j.is_number()) throw FieldError("expected a number, got " + j.dump());
  double d = j.get<double>();
  // Checked while still a double: 1e39 is finite here but beyond float, and narrowing it would be
  // undefined.
  if (!std::isfinite(d) || std::fabs(d) > 3.4e38) throw FieldError("number out of range: " + j.dump());
  return static_cast<float>(d);
}

bool read_bool(const Json& j) {
  if (!j.is_boolean()) throw FieldError("expected true or false, got " + j.dump());
  return j.get<bool>();
}

std::string read_string(const Json& j) {
  if (!j.is_string()) throw FieldError("expected a string, got " + j.dump());
  return j.get<std::string>();
}

void raise_as_field_error(const Problems& problems) {
  std::string s;
  // Described without the file, which the outer list's lines() puts in front; two problems join as
  // "first; second".
  for (const Problem& p : problems.list()) s += (s.empty() ? "" : "; ") + describe(p);
  throw FieldError(s);
}

}  // namespace kestrava::data
