// A package that opens but whose template or one of its assets the loader refuses: the loader's
// reason names the entry and what is wrong, and `inspect` and `pack` refuse the same entry with the
// same reason, since they load it the same way.
#include <gtest/gtest.h>

#include <sstream>

#include "archive_fixtures.h"
#include "engine/archive/package_builder.h"
#include "engine/archive/package_commands.h"
#include "engine/archive/package_inspector.h"
#include "refused_packages.h"
#include "tests/support/test_engine.h"

namespace kestrava::archive {
namespace {

using namespace testing;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RefusedAsset : public ::testing::Test {
 protected:
  kestrava::testing::TestEngine engine_;  // the engine's decoders and classes

  // The template load's error, or "" when it loaded.
  std::string template_error(const std::map<std::string, std::string>& files) {
    std::vector<std::uint8_t> bytes = package_file_of(files);
    descramble_package_bytes(bytes, package_scramble_offset());
    auto job = load_and_wait(std::move(bytes));
    ThemePackageRef package = value_of(job);
    if (!package) return "the package did not open: " + job->error();
    auto load = package->load_template_async(kRefusedTemplate);
    load->wait();
    package->release(true);
    return load->result() ? "" : load->error();
  }

  struct Inspected {
    int status;
    std::string out, err;
    Inspection inspection;
  };
  Inspected inspect(const std::map<std::string, std::string>& files) {
    TempDir dir;
    write_package_file(dir / "t.pkg", files);
    std::ostringstream out, err;
    int status = run_inspect_command({(dir / "t.pkg").string()}, out, err);
    return {status, out.str(), err.str(),
            inspect_package(read_file(dir / "t.pkg"), package_scramble_offset(), AssetLoading::load_each)};
  }

  const InspectedAsset* asset(const Inspection& in, const std::string& path) {
    for (const InspectedAsset& a : in.assets)
      if (a.path == path) return &a;
    return nullptr;
  }
};

TEST_F(RefusedAsset, TheSoundFixtureLoadsInspectsAndPacks) {
  EXPECT_EQ(template_error(sound_theme_files()), "");
  Inspected in = inspect(sound_theme_files());
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(assets_that_do_not_load(in.inspection), 0u);
  EXPECT_FALSE(has(in.out, "does not load")) << in.out;
  TempDir dir;
  write_theme_folder(dir / "theme", sound_theme_files());
  PackReport report = pack_theme_folder(dir / "theme", dir / "t.pkg");
  EXPECT_TRUE(report.written);
  EXPECT_TRUE(report.errors.empty()) << describe(report.errors.front());
}

TEST_F(RefusedAsset, TheLoaderInspectAndPackGiveTheSameReason) {
  for (const RefusedCase& c : refused_cases()) {
    SCOPED_TRACE(c.what);
    const auto files = refused_theme_files(c);

    // The template load names the template's file, the field and the asset, then the asset's reason.
    std::string error = template_error(files);
    EXPECT_TRUE(has(error, c.reason)) << error;
    EXPECT_TRUE(error.starts_with("\"templates/RefusedTheme.json\" (template): ")) << error;

    Inspected in = inspect(files);
    EXPECT_EQ(in.status, 1);
    const InspectedAsset* broken = asset(in.inspection, c.entry);
    const InspectedAsset* tpl = asset(in.inspection, "templates/RefusedTheme.json");
    ASSERT_TRUE(broken && tpl);
    EXPECT_TRUE(has(broken->load_problem, c.reason)) << broken->load_problem;
    EXPECT_TRUE(has(tpl->load_problem, c.reason)) << "a template fails with what it uses: " << tpl->load_problem;
    EXPECT_TRUE(has(in.out, "      does not load: " + c.reason)) << in.out;
    EXPECT_TRUE(has(in.err, "error: " + broken->load_problem + "\n")) << in.err;

    TempDir dir;
    write_theme_folder(dir / "theme", files);
    PackReport report = pack_theme_folder(dir / "theme", dir / "t.pkg");
    EXPECT_FALSE(report.written);
    std::string errors;
    for (const PackIssue& e : report.errors) errors += describe(e) + "\n";
    // Pack names the file first; the reason after it is the loader's.
    std::string reason = c.reason.substr(c.reason.find("): ") + 3);
    EXPECT_TRUE(has(errors, c.entry + ": " + reason)) << errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "t.pkg"));
  }
}

}  // namespace
}  // namespace kestrava::archive
