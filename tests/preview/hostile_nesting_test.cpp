// Nesting past the bound from the host: protocol lines, their ids and the theme description of
// `LoadDownloadTheme` get a clear error, and the session goes on.
#include <gtest/gtest.h>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

std::string nested_arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(HostileNesting, DeepLinesIdsAndThemeDescriptionsAreRefusedAndTheSessionGoesOn) {
  HostDriver host = app();
  reach_preview(host);
  const std::string too_deep = "arrays and objects nest deeper than 256 levels";
  struct Case {
    const char* what;
    std::string line;
    std::string error;  // of the reply; empty: ok
    std::string log = {};  // a log line of the frames after it
  } cases[] = {
      {"a line of 80,000 nested brackets", nested_arrays(80000), "not a JSON object: parse error at line 1, column 257: " + too_deep},
      {"an id nested 80,000 deep", R"({"id": )" + nested_arrays(80000) + R"(, "cmd": "frames", "count": 1})", too_deep},
      {"an id at the bound", R"({"id": )" + nested_arrays(255) + R"(, "cmd": "frames", "count": 1})", ""},
      {"a theme description nested 48,000 deep",
       load_theme(R"({"bundlePath": )" + nested_arrays(48000) + "}").dump(), "",
       "JSON parse error: parse error at line 1, column 271: " + too_deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostReply r = host.send_line(c.line);
    EXPECT_EQ(r.ok(), c.error.empty()) << r.reply.dump();
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    if (c.error.empty()) {
      Json sent = Json::parse(c.line);
      if (sent.contains("id")) {
        EXPECT_EQ(r.reply["id"], sent["id"]);
      }
    } else {
      EXPECT_FALSE(r.reply.contains("id"));
    }
    HostReply after = host.send(frames(3));
    ASSERT_TRUE(after.ok()) << after.error();
    after.events.insert(after.events.begin(), r.events.begin(), r.events.end());
    if (!c.log.empty()) {
      EXPECT_TRUE(after.has_log(c.log)) << ::testing::PrintToString(after.logs());
      EXPECT_FALSE(after.has_log("Load json data is"));
    }
  }
  // The session goes on: a theme still loads.
  HostReply loaded = host.send(load_theme(description(kCard)));
  HostReply settled = host.send(frames(20));
  loaded.events.insert(loaded.events.end(), settled.events.begin(), settled.events.end());
  EXPECT_TRUE(loaded.has_log("LoadBundle : " + package_path(kCard)));
  EXPECT_FALSE(loaded.has_log("Something wrong"));
  EXPECT_TRUE(host.send(frames(1)).ok());
  EXPECT_EQ(host.close_and_wait(), 0);
}

}  // namespace
}  // namespace kestrava::testing
