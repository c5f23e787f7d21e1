#pragma once
// The component catalogue as authors read it, taken from the class registry `pack` checks against:
// every class, its fields (type, default, allowed values) and the operations animation events and
// buttons may call. Needs a started engine with the core's classes.
#include <string>
#include <vector>

namespace kestrava::app {

struct CatalogueField {
  std::string name;
  std::string type;                  // as the registry names it ("float", "list<component>", ...)
  std::string default_value;         // JSON of a fresh component's value; empty when none can be made
  std::vector<std::string> allowed;  // enumeration members, or the class a reference takes
  std::string declared_in;           // the class (this one or a base) that has the field
};

struct CatalogueOperation {
  std::string name;
  bool takes_text = false;
};

struct CatalogueClass {
  std::string name;
  std::string summary;  // what it is for, one line
  std::string base;     // empty without a registered base
  std::vector<CatalogueField> fields;          // bases' first
  std::vector<CatalogueOperation> operations;  // bases' too
  std::vector<std::string> class_values;       // class-wide values such as "instance"
};

// Every registered class, sorted by name.
std::vector<CatalogueClass> class_catalogue();

// The catalogue as docs/components.md holds it.
std::string catalogue_markdown(const std::vector<CatalogueClass>& classes);

}  // namespace kestrava::app
