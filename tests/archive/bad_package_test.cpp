/*
 * Builds archives in memory, spoils them in one way at a time and checks where each is turned down
 * and with which words. Most checks load through load_and_wait and read the job's error; the limit
 * checks also call open_theme_package directly, so that they can pass limits of their own. Damage
 * inside an entry's data may stay unnoticed until that template or asset is read, so two tests go
 * on to load from the opened package. Those tests release the package when they are done with it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "archive_fixtures.h"
#include "engine/archive/package_builder.h"
#include "engine/archive/package_reader.h"
#include "platform/package_scramble.h"

namespace kestrava::archive {
namespace {

using namespace testing;
using nlohmann::json;

const json texture_and_template = json::array({{{"path", "t.png"}, {"kind", "texture"}},
                                               {{"path", "T.json"}, {"kind", "template"}}});

// The manifest and the contents agree here, so a case derived from this archive fails only through
// what is done to its bytes.
std::vector<std::uint8_t> good_archive() {
  return archive_of(manifest_with(texture_and_template),
                    {{"t.png", bytes_of(png_header), false}, {"T.json", bytes_of(R"({"name": "T"})"), true}});
}

// Scrambling with 37 and undoing it with 38 does not give the zip back. This is what a reader sees
// when it uses another offset than the packer did.
std::vector<std::uint8_t> with_offset_mismatch() {
  std::vector<std::uint8_t> b = good_archive();
  scramble_package_bytes(b, 37);
  descramble_package_bytes(b, 38);
  return b;
}

// Takes the bytes by value, so the caller's archive stays whole and can be cut again at another
// length.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> b, std::size_t keep) {
  b.resize(keep);
  return b;
}

TEST(BadPackage, UnusableBytesEndTheLoadWithAReason) {
  std::vector<std::uint8_t> good = good_archive();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // Only a part of the expected reason; it may stand anywhere in the job's error.
    std::string says;
  } cases[] = {
      {"empty file", {}, "the package is empty"},
      {"wrong scramble offset", with_offset_mismatch(), "not a zip archive"},
      {"not a zip", bytes_of("just some text, not an archive at all......................"), "not a zip archive"},
      {"cut in half", cut(good, good.size() / 2), "not a zip archive"},
      {"last bytes missing", cut(good, good.size() - 3), "zip archive"},
      {"no manifest", *write_zip({{"other.txt", bytes_of("x"), true}}), "the archive has no manifest.json"},
      {"manifest not JSON", *write_zip({{"manifest.json", bytes_of("{ nope"), true}}), "manifest.json: not valid JSON"},
      {"manifest of another format", archive_of({{"format", "other"}, {"version", 1}, {"assets", json::array()}}),
       "manifest.json: PackageManifest.format: expected \"kestrava-theme-package\""},
      {"listed entry missing", archive_of(manifest_with(texture_and_template), {{"T.json", bytes_of("{}"), true}}),
       "manifest.json lists \"t.png\" (texture), which the archive does not hold"},
      {"texture that is text", archive_of(manifest_with(texture_and_template),
                                          {{"t.png", bytes_of("hello"), true}, {"T.json", bytes_of("{}"), true}}),
       "\"t.png\" is listed as texture but is not a PNG or JPEG image"},
      {"template that is an image", archive_of(manifest_with(texture_and_template),
                                               {{"t.png", bytes_of(png_header), true}, {"T.json", bytes_of(png_header), true}}),
       "\"T.json\" is listed as template but is not a JSON object"},
      {"unknown kind", archive_of(manifest_with(json::array({{{"path", "x"}, {"kind", "weird"}}})), {{"x", {1}, true}}),
       "kind: unknown kind \"weird\""},
      {"entry climbing out", archive_of(manifest_with(json::array()), {{"../escaped.txt", bytes_of("x"), true}}),
       "entry \"../escaped.txt\" is refused: the path climbs out of the package"},
      {"absolute entry", archive_of(manifest_with(json::array()), {{"/tmp/kestrava-absolute.txt", bytes_of("x"), true}}),
       "is refused: the path is absolute"},
      {"listed path climbing out", archive_of(manifest_with(json::array({{{"path", "a/../../b"}, {"kind", "file"}}}))),
       "climbs out of the package"},
  };
  // Not const, because the bytes are moved into the load. The other two fields are untouched and
  // still serve the messages below.
  for (Case& c : cases) {
    auto job = load_and_wait(std::move(c.bytes));
    ASSERT_TRUE(job->is_done()) << c.what;
    EXPECT_EQ(value_of(job), nullptr) << c.what;
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the error begins with the common prefix.
    EXPECT_EQ(job->error().rfind("not a usable theme package: ", 0), 0u) << c.what << ": " << job->error();
    EXPECT_NE(job->error().find(c.says), std::string::npos) << c.what << ": " << job->error();
  }
}

TEST(BadPackage, NothingIsWrittenWhereAnEntryPointsOutside) {
  TempDir dir;
  std::filesystem::create_directories(dir / "inside");
  // With "inside" as the working folder, "../escaped.txt" would land directly in the temporary
  // folder, where the listing below would show it.
  ASSERT_EQ(::chdir((dir / "inside").c_str()), 0);
  std::string absolute = (dir / "absolute.txt").string();
  for (const std::string& name : {std::string("../escaped.txt"), absolute}) {
    // The listed x.txt is in order, so the refusal comes from the second entry, which the manifest
    // does not mention at all.
    auto job = load_and_wait(archive_of(manifest_with(json::array({{{"path", "x.txt"}, {"kind", "file"}}})),
                                        {{"x.txt", bytes_of("x"), true}, {name, bytes_of("escaped"), true}}));
    EXPECT_EQ(value_of(job), nullptr) << name;
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"inside"});
  // Not even the harmless x.txt may have been unpacked into the working folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "inside"));
}

TEST(BadPackage, EntriesThatUnpackBeyondTheLimitsAreRefused) {
  // 8 MB of zeros deflate to a few kilobytes: a small file that would unpack big.
  std::vector<std::uint8_t> zeros(8 << 20, 0);
  auto bomb = archive_of(manifest_with(json::array({{{"path", "z.bin"}, {"kind", "file"}}})), {{"z.bin", zeros, true}});
  // Makes sure the archive itself is far below the limits set next, so that only the unpacked size
  // of 8388608 bytes can exceed them.
  ASSERT_LT(bomb.size(), 100u << 10);

  ArchiveLimits entry_limit;
  entry_limit.max_entry_bytes = 1 << 20;
  auto one = open_theme_package(bomb, entry_limit);
  ASSERT_FALSE(one);
  EXPECT_NE(one.error().find("entry \"z.bin\" unpacks to 8388608 bytes, more than the limit of 1048576"),
            std::string::npos) << one.error();

  ArchiveLimits total_limit;
  // 4 MB for the whole package against 8 MB in z.bin. The limit for a single entry keeps its
  // default, which lets this entry through, as the last check of the test shows.
  total_limit.max_total_bytes = 4 << 20;
  auto all = open_theme_package(bomb, total_limit);
  ASSERT_FALSE(all);
  EXPECT_NE(all.error().find("more than the limit of 4194304 bytes"), std::string::npos) << all.error();

  ArchiveLimits entry_count;
  // The manifest counts as an entry as well, so it and z.bin make two.
  entry_count.max_entries = 1;
  auto many = open_theme_package(bomb, entry_count);
  ASSERT_FALSE(many);
  EXPECT_NE(many.error().find("2 entries, more than the limit of 1"), std::string::npos) << many.error();

  // The asynchronous load uses the limits in force.
  set_package_load_limits(entry_limit);
  auto job = load_and_wait(bomb);
  // The limits stay in force until they are set again, so the defaults are put back before the
  // checks and later loads are not affected.
  set_package_load_limits({});
  EXPECT_EQ(value_of(job), nullptr);
  EXPECT_NE(job->error().find("more than the limit"), std::string::npos) << job->error();
  EXPECT_TRUE(open_theme_package(bomb)) << "within the default limits it is a fine package";
}

TEST(BadPackage, ADamagedEntryFailsItsOwnLoadOnly) {
  // The run of 200 equal letters gives the test a place it can find again in the finished archive.
  std::string tpl = R"({"name": "T", "padding": ")" + std::string(200, 'x') + R"("})";
  // The template is stored, not deflated, so its text appears in the archive byte for byte and the
  // search below can find it.
  auto bytes = archive_of(manifest_with(texture_and_template),
                          {{"t.png", bytes_of(png_header), false}, {"T.json", bytes_of(tpl), false}});
  // Flip one byte inside the stored template, after the part the package load looks at.
  std::string needle(200, 'x');
  auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
  ASSERT_NE(at, bytes.end());
  // One letter inside a JSON string changes, so the text would still parse with the same length.
  // Only the checksum that a zip keeps for each entry gives the damage away.
  at[100] = 'y';
  auto job = load_and_wait(bytes);
  // The package itself must load; the damage belongs to one entry and shows when the template "T"
  // is asked for.
  ASSERT_TRUE(value_of(job)) << job->error();
  auto load = value_of(job)->load_template_async("T");
  load->wait();
  EXPECT_EQ(value_of(load), nullptr);
  EXPECT_NE(load->error().find("entry \"T.json\" is damaged"), std::string::npos) << load->error();
  value_of(job)->release(true);
}

// Rewrites the sizes a stored entry declares, in its local header and in the central directory.
void declare_size(std::vector<std::uint8_t>& zip, const std::string& name, std::uint32_t size) {
  // Writes the size lowest byte first, as zip headers hold their numbers: 300 becomes 2C 01 00 00.
  auto put32 = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
  };
  // Tries every position for a header signature. The bound allows for the longer, central header
  // of 46 bytes plus the name, so the reads below stay inside the archive for both kinds.
  for (std::size_t i = 0; i + 46 + name.size() <= zip.size(); ++i) {
    bool local = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4;
    bool central = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2;
    // The name follows the fixed part of the header, which is 30 bytes long in a local header and
    // 46 in the central directory.
    std::size_t name_at = local ? i + 30 : i + 46;
    if ((!local && !central) || std::string(zip.begin() + name_at, zip.begin() + name_at + name.size()) != name) continue;
    put32(local ? i + 18 : i + 20);  // compressed size (stored: the same)
    put32(local ? i + 22 : i + 24);  // unpacked size
  }
}

TEST(BadPackage, AnEntryWhoseDeclaredSizeLiesFailsCleanly) {
  // The entry really holds 200 bytes, so one lie is too small and the other too large.
  for (std::uint32_t lie : {100u, 300u}) {
    auto bytes = archive_of(manifest_with(json::array({{{"path", "notes.txt"}, {"kind", "file"}}})),
                            {{"notes.txt", std::vector<std::uint8_t>(200, 'n'), false}});
    declare_size(bytes, "notes.txt", lie);
    auto job = load_and_wait(bytes);
    ThemePackageRef package = value_of(job);
    // The lie may be caught while the archive is opened or only when the asset is read. Both are
    // accepted, as long as the error names the zip archive or the entry.
    if (!package) {
      EXPECT_NE(job->error().find("zip archive"), std::string::npos) << lie << ": " << job->error();
      continue;
    }
    try {
      package->load_asset("notes.txt", "");
      // Reached only when load_asset returns without throwing, which would mean that the wrong
      // size went unnoticed.
      ADD_FAILURE() << lie << ": the asset loaded";
    } catch (const PackageError& e) {
      EXPECT_NE(std::string(e.what()).find("entry \"notes.txt\""), std::string::npos) << lie << ": " << e.what();
    }
    package->release(true);
  }
}

}  // namespace
}  // namespace kestrava::archive
