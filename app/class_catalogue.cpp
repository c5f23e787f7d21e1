/*
 * Builds a list of plain structs from the class registry and turns such a list into Markdown.
 * class_catalogue() visits the registered classes, asks the small helpers for a default value, a
 * declaring class and the operations, and sorts the result by name. catalogue_markdown() reads
 * nothing but the list it is handed, so the same list gives the same text. The registry has to be
 * filled before class_catalogue() runs; the structs hold their own strings and don't point back
 * into it.
 */
#include "app/class_catalogue.h"

#include <algorithm>
#include <set>

#include "app/class_summaries.h"
#include "engine/scene/class_registry.h"
#include "platform/component_registry.h"

namespace kestrava::app {
namespace {

// Reads the default off a throwaway component, built anew for each field. A missing factory or
// getter, a null component or a std::exception gives an empty string, so one awkward class costs a
// table cell and not the whole catalogue.
std::string shown_default(const ClassInfo& c, const FieldInfo& f) {
  if (!c.create || !f.get) return {};
  try {
    const std::shared_ptr<Component> fresh = c.create();
    if (!fresh) return {};
    std::string text = f.get(*fresh).dump();
    // Long defaults (curves, gradients) are shown by their start.
    if (text.size() > 80) text = text.substr(0, 77) + "...";
    // At most 80 bytes here: a text of 80 stays whole, one of 81 becomes its first 77 and three
    // dots.
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<CatalogueOperation> operations_of(const ClassInfo& c) {
  std::vector<CatalogueOperation> out;
  std::set<std::string> seen;
  // The class's own first, then its bases' (bounded: bases cannot loop, but the registry is data).
  const ClassInfo* at = &c;
  for (int depth = 0; at && depth < 32; ++depth) {
    for (const OperationInfo& o : at->operations) {
      // The form is part of the key, so a name that exists with and without text gives two
      // entries, while an operation repeated by a base gives one.
      const std::string key = o.name + (o.takes_string ? "(text)" : "()");
      if (seen.insert(key).second) out.push_back({o.name, o.takes_string});
    }
    at = at->base.empty() ? nullptr : registry::find(at->base);
  }
  std::sort(out.begin(), out.end(), [](const CatalogueOperation& a, const CatalogueOperation& b) {
    return a.name != b.name ? a.name < b.name : a.takes_text < b.takes_text;
  });
  return out;
}

// Matches by address, not by name, so f has to point into the registry's own field lists. A copy
// would match nothing and be credited to c itself.
std::string declaring_class(const ClassInfo& c, const FieldInfo* f) {
  const ClassInfo* at = &c;
  for (int depth = 0; at && depth < 32; ++depth) {
    for (const FieldInfo& own : at->fields)
      if (&own == f) return at->name;
    at = at->base.empty() ? nullptr : registry::find(at->base);
  }
  return c.name;
}

// GitHub's heading anchors are lower case.
std::string lower_anchor(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// A bare | would start another cell and a line break would end the table row.
std::string escaped_cell(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '|') out += "\\|";
    else if (ch == '\n') out += ' ';
    else out += ch;
  }
  return out;
}

}  // namespace

std::vector<CatalogueClass> class_catalogue() {
  std::vector<CatalogueClass> out;
  for (const ClassInfo* c : registry::all()) {
    if (!c) continue;
    CatalogueClass entry;
    entry.name = c->name;
    entry.summary = class_summary(c->name);
    entry.base = c->base;
    for (const FieldInfo* f : registry::fields_of(*c)) {
      CatalogueField field;
      field.name = f->name;
      field.type = f->type;
      field.default_value = shown_default(*c, *f);
      if (f->allowed) field.allowed = f->allowed();
      // void marks a field that is no reference. For a reference, the name of the matching class
      // replaces what allowed() gave; without a match that list stays.
      if (f->referenced_type != typeid(void))
        for (const ClassInfo* r : registry::all())
          if (r && r->type == f->referenced_type) field.allowed = {r->name};
      field.declared_in = declaring_class(*c, f);
      entry.fields.push_back(std::move(field));
    }
    entry.operations = operations_of(*c);
    for (const ClassValueInfo& v : c->class_values) entry.class_values.push_back(v.name);
    out.push_back(std::move(entry));
  }
  // Makes the order independent of registration. Capitals sort before small letters, so
  // getTextData comes after VisibleCharacterLimiter.
  std::sort(out.begin(), out.end(), [](const CatalogueClass& a, const CatalogueClass& b) { return a.name < b.name; });
  return out;
}

std::string catalogue_markdown(const std::vector<CatalogueClass>& classes) {
  std::string md =
      "# Component classes\n\n"
      "Every component class a template may use, with its fields and the operations animation events\n"
      "and buttons may call: the catalogue `kestrava pack` checks templates against. This file is made\n"
      "by the build (`kestrava classes --markdown`, written to `build/default/docs/components.md`) and a\n"
      "test holds it up to date: after changing a class, copy the built file here. `kestrava classes\n"
      "CLASS` shows one class in the terminal.\n\n";
  for (const CatalogueClass& c : classes) md += "- [" + c.name + "](#" + lower_anchor(c.name) + "): " + c.summary + "\n";
  for (const CatalogueClass& c : classes) {
    md += "\n## " + c.name + "\n\n" + (c.summary.empty() ? "" : c.summary + ".\n\n");
    if (!c.base.empty()) md += "Has the fields and operations of `" + c.base + "` too.\n\n";
    if (c.fields.empty()) {
      md += "No fields.\n";
    } else {
      md += "| field | type | default | takes |\n| --- | --- | --- | --- |\n";
      for (const CatalogueField& f : c.fields) {
        std::string takes;
        for (const std::string& a : f.allowed) takes += (takes.empty() ? "`" : ", `") + a + "`";
        md += "| `" + f.name + "` | " + escaped_cell(f.type) + " | " +
              (f.default_value.empty() ? "" : "`" + escaped_cell(f.default_value) + "`") + " | " + takes + " |\n";
      }
    }
    if (!c.operations.empty()) {
      md += "\nOperations: ";
      for (std::size_t i = 0; i < c.operations.size(); ++i)
        md += (i ? ", `" : "`") + c.operations[i].name + (c.operations[i].takes_text ? "(text)`" : "`");
      md += "\n";
    }
    if (!c.class_values.empty()) {
      md += "\nClass values: ";
      for (std::size_t i = 0; i < c.class_values.size(); ++i) md += (i ? ", `" : "`") + c.class_values[i] + "`";
      md += "\n";
    }
  }
  return md;
}

}  // namespace kestrava::app
