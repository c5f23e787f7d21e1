// Registering component classes: the same class again changes nothing, a name or a class taken
// differently is an error that names the class.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/scene/class_registry.h"
#include "engine/startup/engine.h"
#include "platform/component_registry.h"

namespace kestrava {
namespace {

class Dial : public Component {
 public:
  float turn = 0;
};
class OtherDial : public Component {};

void register_dial() {
  define_class<Dial>("Dial", [](auto& c) { c.field("turn", &Dial::turn); });
}

TEST(ClassRegistration, RegisteringAgainChangesNothing) {
  register_dial();
  const ClassInfo* first = registry::find("Dial");
  ASSERT_TRUE(first);
  const std::size_t classes = registry::all().size();
  register_dial();
  {
    engine::EngineOptions options;
    options.class_registrations = {register_dial, register_dial};
    engine::Engine engine(options);  // the engine's own registrations run again too
  }
  const std::size_t with_engine = registry::all().size();
  EXPECT_GT(with_engine, classes) << "the engine registered its own classes";
  {
    engine::Engine again;  // and again: nothing new
  }
  register_dial();
  EXPECT_EQ(registry::all().size(), with_engine);
  EXPECT_EQ(registry::find("Dial"), first);
  EXPECT_EQ(registry::fields_of(*first).size(), 1u);
}

TEST(ClassRegistration, ANameOrAClassTakenDifferentlyIsAnError) {
  register_dial();
  try {
    define_class<OtherDial>("Dial", [](auto&) {});
    ADD_FAILURE() << "a second class under a taken name must be refused";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"Dial\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(registry::find("Dial")->type, typeid(Dial));
  try {
    define_class<Dial>("Knob", [](auto&) {});
    ADD_FAILURE() << "a class under a second name must be refused";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"Knob\""), std::string::npos) << e.what();
  }
  EXPECT_FALSE(registry::find("Knob"));
}

}  // namespace
}  // namespace kestrava
