// `kestrava classes` against the registry `pack` checks templates with, and docs/components.md
// against what the build makes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "app/class_summaries.h"
#include "engine/startup/engine.h"
#include "engine/scene/class_registry.h"
#include "platform/component_registry.h"
#include "tests/authoring/authoring_support.h"
#include "tests/support/core_engine.h"

namespace kestrava::testing {
namespace {

// Holds the class listing to sources that must agree: the live registry, the command's output and
// the catalogue in the docs. The names are read from the registry while a local core engine is
// running, and copied into strings so that the set outlives that engine. The tests look for them
// in the list, among the summaries and as headings of the catalogue; others check the page of a
// single class and the refusals.
std::set<std::string> registered_classes() {
  engine::Engine engine(core_engine_options());
  std::set<std::string> names;
  for (const ClassInfo* c : registry::all()) names.insert(c->name);
  return names;
}

TEST(ClassesCommand, ListsEveryRegisteredClassOnceALine) {
  const CommandRun r = run_kestrava({"classes"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> listed;
  std::istringstream lines(r.out);
  // Reading ends at the first blank line, so whatever follows the list is not taken for class
  // names.
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    const std::string name = line.substr(0, line.find(' '));
    // The comparison further down is between sets, where a repeated line would vanish, so
    // duplicates have to be caught while inserting.
    EXPECT_TRUE(listed.insert(name).second) << name << " is listed twice";
  }
  const std::set<std::string> registered = registered_classes();
  // Two empty sets would compare equal; needing at least 51 names keeps the next check from
  // passing on nothing.
  EXPECT_GT(registered.size(), 50u);
  EXPECT_EQ(listed, registered);
  // Each says what it is for.
  for (const std::string& name : registered) EXPECT_NE(app::class_summary(name), "") << name << " has no summary line";
  EXPECT_NE(r.out.find("  card theme loop: a fixed set of photo slots"), std::string::npos) << r.out;
}

TEST(ClassesCommand, OneClassShowsItsFieldsTypesDefaultsAllowedValuesAndOperations) {
  // Spaces and newlines in the expected strings are part of the check: "  stopCaptur\n" is not met
  // by a line that reads stopCapture.
  const struct {
    const char* class_name;
    std::vector<std::string> shows;
  } cases[] = {
      {"CardImageLoop",
       {"  CardImgs  ", "list<component>  default []  of class Image", "  ClipLength  ", "int  default 0",
        "operations (for animation events and buttons):", "  StartCardloop\n", "  stopCaptur\n", "class values: instance"}},
      {"Image", {"  pictureFit  ", "enum  default \"Stretch\"  one of: Stretch, Contain, Cover"}},
      {"Text", {"  alignment  ", "one of: UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter"}},
      {"ThemePrepare", {"  GetSelectedImgPath(text)\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.class_name);
    const CommandRun r = run_kestrava({"classes", c.class_name});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind from position 0 asks whether the page starts with this line; a match further on does
    // not count.
    EXPECT_EQ(r.out.rfind(c.class_name + std::string(": ") + app::class_summary(c.class_name) + "\n", 0), 0u) << r.out;
    for (const std::string& s : c.shows) EXPECT_NE(r.out.find(s), std::string::npos) << "no \"" << s << "\" in\n" << r.out;
  }
}

TEST(ClassesCommand, AnUnknownClassPointsAtTheNearMisses) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"classes", "cardimageloop"}, 2, "no component class named \"cardimageloop\"; did you mean CardImageLoop?"},
      {{"classes", "Nothing"}, 2, "'kestrava classes' lists them all"},
      {{"classes", "Image", "Text"}, 2, "one class at a time"},
      {{"classes", "Image", "--markdown"}, 2, "--markdown shows every class"},
      {{"classes", "--bogus"}, 2, "unknown option \"--bogus\""},
  };
  for (const auto& c : cases) {
    // The second argument labels the case, so a row needs at least two.
    SCOPED_TRACE(c.args[1]);
    const CommandRun r = run_kestrava(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(ClassesCommand, TheDocsCatalogueIsWhatTheBuildMakes) {
  const std::string built = read_text(std::string(KESTRAVA_BINARY_DIR) + "/docs/components.md");
  ASSERT_FALSE(built.empty()) << "the build wrote no docs/components.md";
  EXPECT_EQ(run_kestrava({"classes", "--markdown"}).out, built);
  const std::string kept = read_text(std::string(KESTRAVA_SOURCE_DIR) + "/docs/components.md");
  // Compared inside EXPECT_TRUE so that a mismatch prints the advice and not two whole documents.
  EXPECT_TRUE(kept == built) << "docs/components.md is out of date: copy build/default/docs/components.md over it";
  // The newlines on both sides demand a whole heading line, so a longer class name that begins
  // with this one does not satisfy it.
  for (const std::string& name : registered_classes()) EXPECT_NE(kept.find("\n## " + name + "\n"), std::string::npos) << name;
}

}  // namespace
}  // namespace kestrava::testing
