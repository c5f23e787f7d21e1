/*
 * Binds string names to the members of the test components, with one define_class call per class,
 * and owns the event list that their hooks append to. Recorder::updates and Quitter::at_creation
 * get no name here.
 */
#include <gtest/gtest.h>

#include "tests/scene/test_components.h"

namespace kestrava::testing {

std::vector<std::string>& events() {
  // Built on the first call and shared by every caller, so entries stay until someone clears them.
  static std::vector<std::string> e;
  return e;
}

void register_test_components() {
  define_class<Recorder>("Recorder", [](auto& c) {
    c.field("label", &Recorder::label);
    c.operation("Ping", &Recorder::Ping);
    c.operation("Say", &Recorder::Say);
  });
  define_class<Quitter>("Quitter", [](auto& c) { c.operation("Quit", &Quitter::Quit); });
  define_class<Holder>("Holder", [](auto& c) {
    c.field("flag", &Holder::flag);
    c.field("count", &Holder::count);
    c.field("amount", &Holder::amount);
    c.field("text", &Holder::text);
    c.field("v2", &Holder::v2);
    c.field("v3", &Holder::v3);
    c.field("colour", &Holder::colour);
    c.field("turn", &Holder::turn);
    c.field("shade", &Holder::shade);
    c.field("names", &Holder::names);
    c.field("slots", &Holder::slots);
    c.field("target", &Holder::target);
    c.field("recorder", &Holder::recorder);
  });
}

}  // namespace kestrava::testing
