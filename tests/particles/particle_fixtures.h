#pragma once
// A fresh engine per test and small helpers to build and step particle systems.
#include <gtest/gtest.h>

#include "common/frame_time.h"
#include "common/random.h"
#include "engine/scene/world.h"
#include "platform/lights.h"
#include "platform/particles.h"
#include "tests/support/test_engine.h"

namespace kestrava::testing {

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override { random::seed(7); }
  TestEngine engine_;

  static void frames(int n, double step = 1.0 / 30.0) {
    for (int i = 0; i < n; ++i) engine::run_frame(step);
  }

  // A system that emits only what a test asks for: no rate, no shape, nothing moving.
  static ParticleSystem& quiet_system(std::string name = "Sparks") {
    SceneObject& o = scenes::create_object(std::move(name));
    auto* ps = o.add_component<ParticleSystem>();
    ps->emission.rate_over_time = 0;
    ps->main.start_speed = 0;
    ps->main.start_lifetime = 10;
    ps->shape.enabled = false;
    return *ps;
  }
};

}  // namespace kestrava::testing
