#pragma once
// The engine's look-ups over the registered component classes: by name or C++ type, their fields,
// operations and class-wide values (bases included), and running an operation by name. Classes
// register themselves through platform/component_registry.h; only the engine looks them up.
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/component_registry.h"

namespace kestrava {

namespace registry {

const ClassInfo* find(std::string_view class_name);
const ClassInfo* find(const std::type_info& type);
std::vector<const ClassInfo*> all();
// Search the class and then its bases.
const FieldInfo* find_field(const ClassInfo& c, std::string_view field);
const OperationInfo* find_operation(const ClassInfo& c, std::string_view operation);
// A name may carry two operations, one without and one with a string; this picks the one that
// fits whether an argument is given, else the other.
const OperationInfo* find_operation(const ClassInfo& c, std::string_view operation, bool with_argument);
const ClassValueInfo* find_class_value(const ClassInfo& c, std::string_view name);
// Every field of the class, bases first.
std::vector<const FieldInfo*> fields_of(const ClassInfo& c);
// True when `c` is `ancestor` or derives from it through registered bases.
bool is_a(const ClassInfo& c, std::string_view ancestor);
// Empties every class-level instance reference that names `c`: a component whose destroy was
// asked for is no live instance any more, even while it waits for the end of the frame.
void forget_instances(const Component& c);

}  // namespace registry

const ClassInfo* class_of(const Component& c);

// Runs a public operation on every component of the object that has it, in component order
// (as host messages and animation events do); the variant that fits `argument` runs (see
// find_operation). Returns how many components ran it.
int call_operation(SceneObject& object, std::string_view operation, const std::string* argument);
// Runs a public operation on one component. False when the component has no such operation.
bool call_operation(Component& component, std::string_view operation, const std::string* argument);

}  // namespace kestrava
