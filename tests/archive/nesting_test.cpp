// Hostile nesting in the files of a theme: JSON text is bounded at 256 levels and object trees at
// 64 wherever a package is read (packing, loading, inspecting), with a clear error, never a deep recursion.
#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "engine/archive/package_builder.h"
#include "engine/archive/package_inspector.h"
#include "engine/archive/package_reader.h"
#include "engine/data/record_table.h"
#include "platform/json.h"
#include "platform/package_scramble.h"

namespace kestrava::archive {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// `levels` opening brackets followed by as many closing ones: 3 gives [[[]]]. The bracket at
// column n opens level n, which the expected columns below rely on.
std::string nested_arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A chain of `levels` objects, each the only child of the one before.
std::string object_chain(int levels) {
  // `levels` must be at least 1. Each round opens an object and its children array; the array of
  // the last object is cut off again, as it has no child. Two levels give {"name": "N",
  // "children": [{"name": "N"}]}. The text nests 2 * levels - 1 deep: 65 objects make 129 JSON
  // levels, which pass the text bound and meet the object bound, while 5,000 make 9,999 and stop
  // at the text bound.
  std::string text;
  for (int i = 1; i <= levels; ++i) text += R"({"name": "N", "children": [)";
  text.resize(text.size() - std::string_view(R"(, "children": [)").size());
  text += "}";
  for (int i = 1; i < levels; ++i) text += "]}";
  return text;
}

// "N/N/.../N": the path of the chain's object at `level`.
std::string chain_path(int level) {
  std::string path = "N";
  for (int i = 1; i < level; ++i) path += "/N";
  return path;
}

// A manifest listing the template T.json, with the options of that asset given as text.
std::string manifest_text(const std::string& options = "{}") {
  // The options are pasted in as text, so no JSON value has to be built for them however deep they
  // are. They sit at level 4, below the manifest object, the assets array and the asset.
  return R"({"format": "kestrava-theme-package", "version": 1, "name": "Deep", "assets": [)"
         R"({"path": "templates/T.json", "kind": "template", "options": )" +
         options + "}]}";
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Nesting, JsonTextIsReadUpToTheBoundAndRefusedPastIt) {
  // The error points at the first bracket past the bound. In the two-line case the outer object
  // already takes level 1, so the 256th array bracket is level 257 and the column is 256; columns
  // count from the start of their line.
  struct Case {
    std::string text;
    std::string error;  // empty: read
  } cases[] = {
      {nested_arrays(max_json_depth), ""},
      {nested_arrays(max_json_depth + 1), "parse error at line 1, column 257: arrays and objects nest deeper than 256 levels"},
      {"{\"a\":\n" + nested_arrays(300) + "}", "parse error at line 2, column 256: arrays and objects nest deeper"},
      // Brackets inside strings, escaped quotes included, are text.
      {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", ""},
      {"\"\\\\\"", ""},
      {"[" + nested_arrays(max_json_depth) + "]", "column 257"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    if (c.error.empty()) {
      EXPECT_NO_THROW(parse_json(c.text));
      continue;
    }
    // Only the depth error is caught, so an ordinary syntax error cannot pass for it.
    try {
      parse_json(c.text);
      ADD_FAILURE() << "read";
    } catch (const JsonDepthError& e) {
      EXPECT_TRUE(has(e.what(), c.error)) << e.what();
    }
  }
  // Past the bound, the depth is the error even where the text is not JSON at all.
  EXPECT_THROW(parse_json(std::string(100000, '[')), JsonDepthError);
  // Broken text within the bound still gives the JSON library's own error.
  EXPECT_THROW(parse_json("[1,,]"), nlohmann::json::parse_error);
}

struct Files {
  std::string manifest = manifest_text();
  std::string tree = R"({"name": "T"})";
};

std::vector<std::uint8_t> archive_bytes(const Files& f) {
  // Zips the texts directly, because the packer refuses to write them: this is how the loader and
  // the inspector get to see such files. The bytes are not scrambled.
  return *write_zip({{"manifest.json", bytes_of(f.manifest), true}, {"templates/T.json", bytes_of(f.tree), true}});
}

TEST(Nesting, DeepFilesAreRefusedByPackLoadAndInspect) {
  const std::string too_deep = "arrays and objects nest deeper than 256 levels";
  const std::string too_many_objects =
      "SceneObject.children: objects nest deeper than " + std::to_string(data::max_nesting_depth) + " levels";
  // Column 282 of the array case: 26 characters come before the first bracket and the object
  // around it is level 1, so the 256th bracket, at 26 + 256, opens level 257. The object case
  // names the object at level 64, since its children would be level 65.
  struct Case {
    const char* what;
    Files files;
    std::string says;  // the pack error, the load error and the inspection's problem
  } cases[] = {
      {"manifest options nested 88,000 deep", {manifest_text(R"({"a": )" + nested_arrays(88000) + "}"), {}},
       "manifest.json: not valid JSON: parse error at line 1, column "},
      {"template of 89,000 nested arrays", {manifest_text(), R"({"name": "T", "children": )" + nested_arrays(89000) + "}"},
       "templates/T.json: not valid JSON: parse error at line 1, column 282: " + too_deep},
      {"template of 5,000 nested objects", {manifest_text(), object_chain(5000)},
       "templates/T.json: not valid JSON: parse error at line 1, column "},
      {"template of 65 nested objects", {manifest_text(), object_chain(data::max_nesting_depth + 1)},
       "templates/T.json: " + chain_path(data::max_nesting_depth) + ": " + too_many_objects},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected text also decides where the load has to fail and which wording the other tools
    // must show.
    const bool in_manifest = has(c.says, "manifest.json");
    const std::string text_error = has(c.says, "not valid JSON") ? too_deep : "";

    // kestrava pack
    TempDir dir;
    write_file(dir / "theme/manifest.json", c.files.manifest);
    write_file(dir / "theme/templates/T.json", c.files.tree);
    PackReport report = pack_theme_folder(dir / "theme", dir / "T.pkg");
    EXPECT_FALSE(report.written);
    ASSERT_FALSE(report.errors.empty());
    const std::string first = describe(report.errors.front());
    EXPECT_TRUE(has(first, c.says)) << first;
    EXPECT_TRUE(has(first, text_error)) << first;
    EXPECT_FALSE(fs::exists(dir / "T.pkg"));

    // The package load, as the host's theme load runs it
    auto job = load_and_wait(archive_bytes(c.files));
    // A bad manifest fails the package load itself. A bad template does not: the package loads,
    // and the error comes from the template's own job, without the file name the packer puts in
    // front. That prefix is therefore cut from the expected text.
    std::string load_error = job->error();
    if (!in_manifest) {
      ASSERT_TRUE(value_of(job)) << job->error();
      auto tpl = value_of(job)->load_template_async("T");
      tpl->wait();
      EXPECT_EQ(value_of(tpl), nullptr);
      load_error = tpl->error();
      value_of(job)->release(true);
    }
    EXPECT_TRUE(has(load_error, in_manifest ? too_deep : c.says.substr(std::string("templates/T.json: ").size())))
        << load_error;

    // kestrava inspect
    std::vector<std::uint8_t> file = archive_bytes(c.files);
    // The inspector is given the scrambled form and the offset to undo it with, so both calls must
    // use the same number.
    scramble_package_bytes(file, 37);
    std::string shown = format_inspection(inspect_package(file, 37));
    EXPECT_TRUE(has(shown, in_manifest ? too_deep : text_error.empty() ? "objects nest deeper than 64 levels" : too_deep))
        << shown;
  }
  free_unreferenced_resources();
}

TEST(Nesting, ATreeAtTheBoundPacksLoadsAndShows) {
  // Both files sit exactly on a bound. The options object is level 4 and the 252 arrays in it
  // reach 256; the chain has 64 objects.
  Files files{manifest_text(R"({"a": )" + nested_arrays(max_json_depth - 4) + "}"), object_chain(data::max_nesting_depth)};
  TempDir dir;
  write_file(dir / "theme/manifest.json", files.manifest);
  write_file(dir / "theme/templates/T.json", files.tree);
  PackReport report = pack_theme_folder(dir / "theme", dir / "T.pkg");
  ASSERT_TRUE(report.written) << (report.errors.empty() ? "" : describe(report.errors.front()));

  auto job = load_and_wait(archive_bytes(files));
  ASSERT_TRUE(value_of(job)) << job->error();
  auto tpl = value_of(job)->load_template_async("T");
  tpl->wait();
  ASSERT_TRUE(value_of(tpl)) << tpl->error();
  // Every object but the last has one child, so following the first child visits the whole chain.
  // A lower count would mean levels were dropped without an error.
  int depth = 0;
  for (const SceneObject* o = value_of(tpl)->root.get(); o; o = o->children().empty() ? nullptr : o->children()[0].get())
    ++depth;
  EXPECT_EQ(depth, data::max_nesting_depth);
  value_of(job)->release(true);
  free_unreferenced_resources();

  std::vector<std::uint8_t> file = archive_bytes(files);
  scramble_package_bytes(file, 37);
  Inspection seen = inspect_package(file, 37);
  ASSERT_TRUE(seen.usable) << seen.problem;
  ASSERT_EQ(seen.assets.size(), 1u);
  EXPECT_EQ(seen.assets[0].problem, "");
  EXPECT_TRUE(seen.assets[0].root.has_value());
}

}  // namespace
}  // namespace kestrava::archive
