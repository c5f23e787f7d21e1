/*
 * Checks how long objects loaded from a theme package stay loaded, and how built-in resources are
 * made, shared and freed. The package tests pack the hearts theme in memory, open it, load its
 * template through a job, and then compare the loaded count for that package's owner with what a
 * sweep for unreferenced objects returns. The counts are exact and the loaded objects are shared
 * by the whole process, so the fixture drains load work and sweeps before a test body runs.
 */
#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "tests/archive/theme_components.h"
#include "engine/archive/load_worker.h"
#include "engine/archive/loaded_resources.h"
#include "engine/archive/package_builder.h"
#include "engine/archive/package_reader.h"
#include "platform/material.h"

namespace kestrava::archive {
namespace {

using namespace testing;

ThemePackageRef hearts() {
  PackReport report;
  auto packed = build_package_archive(hearts_theme(), report);
  EXPECT_TRUE(packed) << packed.error();
  auto job = load_and_wait(packed->bytes);
  EXPECT_TRUE(value_of(job)) << job->error();
  return value_of(job);
}

ResourceOwner owner_of(const ThemePackageRef& p) { return p->state()->owner; }

// The local job drops its share of the result on return, so the caller's reference is the one that
// decides when the template can be freed.
AssetRef<SceneTemplate> template_of(const ThemePackageRef& p) {
  auto job = p->load_template_async("HeartsTheme");
  job->wait();
  wait_for_load_work();  // the worker has let go of its share too
  EXPECT_TRUE(value_of(job)) << job->error();
  return value_of(job);
}

class Resources : public ::testing::Test {
 protected:
  // Counts start from nothing: earlier tests' loads have finished and let go, their leftovers freed.
  void SetUp() override {
    // The wait has to come first: a load still running could hold or add objects after the sweep
    // and shift the counts.
    wait_for_load_work();
    free_unreferenced_resources();
  }
  void TearDown() override {
    // The factory registered by the built-in test captures a local of its body by reference, so it
    // must not stay registered once that body has ended.
    unregister_builtin_resource("Materials/GrayscaleEffect");
    free_unreferenced_resources();
  }
};

TEST_F(Resources, FreeingCountsWhatNothingReferences) {
  ThemePackageRef package = hearts();
  std::vector<AssetRef<Material>> materials = package->materials();  // Glow (with the atlas) and Fade
  AssetRef<SceneTemplate> theme = template_of(package);  // holds Glow, the song and the heart sprite
  EXPECT_EQ(loaded_resource_count(owner_of(package)), 6u);

  EXPECT_EQ(free_unreferenced_resources(), 0u) << "everything is held";
  materials.clear();
  EXPECT_EQ(free_unreferenced_resources(), 1u) << "Fade; Glow and the atlas are the template's";
  theme.reset();
  // One call has to follow the chain. Song, heart and Glow become unreferenced only when the
  // template goes, and the atlas only when Glow goes.
  EXPECT_EQ(free_unreferenced_resources(), 5u) << "the template, then what only it held, then the atlas";
  EXPECT_EQ(free_unreferenced_resources(), 0u);
  EXPECT_EQ(loaded_resource_count(owner_of(package)), 0u);
  // A freed resource loads again from the package that is still open.
  EXPECT_NE(template_of(package), nullptr);
  package->release(true);
}

TEST_F(Resources, ReleasingKeepsTheLoadedObjectsForTheTemplateJustTaken) {
  ThemePackageRef package = hearts();
  AssetRef<SceneTemplate> theme = template_of(package);
  package->release(false);
  EXPECT_TRUE(package->is_released());
  // Fade is not among the five: the template does not use it, and nothing asked for the materials
  // before the release.
  EXPECT_EQ(loaded_resource_count(owner_of(package)), 5u) << "the template, its song, heart, Glow and atlas";
  EXPECT_EQ(theme->name, "HeartsTheme");
  EXPECT_FALSE(theme->root->is_destroyed());

  // A load asked for after the release still hands back a job that finishes, with a null value and
  // an error text.
  auto late = package->load_template_async("HeartsTheme");
  late->wait();
  EXPECT_EQ(value_of(late), nullptr);
  EXPECT_EQ(late->error(), "the package has been released");
  EXPECT_TRUE(package->materials().empty());
  package->release(false);  // twice: nothing happens

  theme.reset();
  EXPECT_EQ(free_unreferenced_resources(), 5u);
}

TEST_F(Resources, ReleasingWithObjectsDropsEverythingLoadedFromThePackage) {
  ThemePackageRef package = hearts();
  AssetRef<SceneTemplate> theme = template_of(package);
  // Asking for the materials loads Fade as well. Only Glow is kept here, yet Fade stays in the
  // count of six because no sweep has run.
  auto glow = package->materials()[0];
  ResourceOwner owner = owner_of(package);
  EXPECT_EQ(loaded_resource_count(owner), 6u) << "the template, its song and heart, Glow, its atlas, Fade";
  package->release(true);
  EXPECT_EQ(loaded_resource_count(owner), 0u);
  EXPECT_TRUE(theme->root->is_destroyed()) << "the template's tree goes with its package";
  EXPECT_EQ(free_unreferenced_resources(), 0u) << "the engine holds nothing of it any more";
  // Holders of an object keep a valid one: dropped by the engine, never dangling.
  EXPECT_EQ(glow->shader_name(), "Particles/Additive (Soft)");
  EXPECT_NE(glow->get_texture("_MainTex"), nullptr);
}

TEST_F(Resources, AReleaseDuringALoadLeavesNothingBehind) {
  // Repeated because the release may land before, during or after the worker's load. Both outcomes
  // are accepted, a template or a "released" error, but the count must be 0 either way.
  for (int i = 0; i < 20; ++i) {
    ThemePackageRef package = hearts();
    auto job = package->load_template_async("HeartsTheme");
    package->release(true);
    job->wait();
    if (!value_of(job)) {
      EXPECT_NE(job->error().find("released"), std::string::npos) << job->error();
    }
    EXPECT_EQ(loaded_resource_count(owner_of(package)), 0u);
  }
}

TEST_F(Resources, BuiltInResourcesByPath) {
  int made = 0;
  register_builtin_resource("Materials/GrayscaleEffect", [&made] {
    ++made;
    auto m = std::make_shared<Material>();
    m->set_shader_name("Hidden/Grayscale");
    m->set_float("_EffectAmount", 1);
    return m;
  });
  AssetRef<Asset> first = load_builtin_resource("Materials/GrayscaleEffect");
  ASSERT_NE(first, nullptr);
  // The factory sets neither name nor path. Loading fills them in: the name is the part after the
  // last slash, the path is the key behind "builtin:".
  EXPECT_EQ(first->name, "GrayscaleEffect");
  EXPECT_EQ(first->path, "builtin:Materials/GrayscaleEffect");
  EXPECT_EQ(first->asset_kind(), "material");
  EXPECT_EQ(load_builtin_resource("Materials/GrayscaleEffect"), first);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(load_builtin_resource("Materials/NoSuchThing"), nullptr);

  first.reset();
  // Freeing drops the object but keeps the registration, so the next load runs the factory a
  // second time.
  EXPECT_EQ(free_unreferenced_resources(), 1u);
  EXPECT_NE(load_builtin_resource("Materials/GrayscaleEffect"), nullptr);
  EXPECT_EQ(made, 2) << "made again after it was freed";
}

}  // namespace
}  // namespace kestrava::archive
